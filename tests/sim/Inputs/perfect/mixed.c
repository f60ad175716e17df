/* Nests whose outer loop has a trip known only at run time and whose inner
 * loops have constant trips: where post-test conversion is kept to loops
 * that need no zero-trip test, the inner loops test at their end and the
 * outer ones at their top.  Column walks that an exchange would make row
 * walks, with statements in front of and behind the inner loop, a row
 * that reads the row before it, an outer trip of zero, and 3-deep nests
 * with a statement around their innermost loop. */
#include "out.h"

int a[16][16], b[16], c[16];
int d[8][8][8], e[8][8];
volatile int trip = 13;

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void columns(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < 16; j++)
            a[j][i] = a[j][i] + i * 3 + j;
}

static void around(int n)
{
    int i, j;
    for (i = 0; i < n; i++) {
        b[i] = i;
        for (j = 0; j < 16; j++)
            a[j][i] = a[j][i] + b[i];
        c[i] = a[3][i];
    }
}

static void previous(int n)
{
    int i, j;
    for (i = 1; i < n; i++) {
        b[i] = b[i - 1] + 1;
        for (j = 0; j < 16; j++)
            a[j][i] = a[j][i - 1] + b[i];
    }
}

static void deep(int n)
{
    int i, j, k;
    for (i = 0; i < n; i++)
        for (j = 0; j < 8; j++) {
            e[j][i & 7] = i + j;
            for (k = 0; k < 8; k++)
                d[k][j][i & 7] = d[k][j][i & 7] + e[j][i & 7];
        }
}

/* a statement in front of the innermost loop of three, whose middle loop's
 * trip is known only at run time: the loop split off for it is fused again
 * with the nest at the outer level */
static void middle(int n, int m)
{
    int i, j, k;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++) {
            e[j][i] = i * 2 + j;
            for (k = 0; k < 8; k++)
                d[k][j][i] = d[k][j][i] + i;
        }
}

int main(void)
{
    int n = trip;
    columns(n);
    around(n);
    previous(n);
    deep(n);
    columns(0);
    around(0);
    deep(0);
    around(16);
    middle(n & 7, 6);
    middle(3, 0);
    middle(0, 4);
    put_hex(check(&a[0][0], 256));
    put_hex(check(b, 16) ^ (check(c, 16) * 3u));
    put_hex(check(&d[0][0][0], 512) ^ (check(&e[0][0], 64) * 7u));
    return 0;
}
