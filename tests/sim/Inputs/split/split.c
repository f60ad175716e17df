/* Loops whose references to one array cross, one moving forward and one
 * backward: constant trips rising and falling, a variable trip at several
 * lengths (none, one, two, odd and even), an inner loop of a nest, and
 * loops that stay whole (a crossing outside the range, two crossings that
 * disagree, no backward reference), and crossings at the ends of the
 * range: past the last iteration rising and falling, where the second half
 * has no iteration, and at the first, where the first half has one. */
#include "out.h"

int a[100], b[100], c[8][40];

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void fill(int k)
{
    int i, j;
    for (i = 0; i < 100; i++) {
        a[i] = i * 7 + k;
        b[i] = 3 * i - k;
    }
    for (i = 0; i < 8; i++)
        for (j = 0; j < 40; j++)
            c[i][j] = i * 40 + j + k;
}

static void rising(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = a[99 - i] + i;
}

static void falling(void)
{
    int i;
    for (i = 99; i >= 0; i--)
        a[i] = a[99 - i] * 2 + 1;
}

static void variable(int n)
{
    int i;
    for (i = 0; i <= n - 1; i++)
        b[i] = b[n - 1 - i] + i;
}

static void nest(int n)
{
    int i, j;
    for (j = 0; j < 8; j++)
        for (i = 0; i <= n - 1; i++)
            c[j][i] = c[j][n - 1 - i] - j;
}

static void whole(void)
{
    int i;
    for (i = 0; i < 20; i++)
        a[i] = a[60 - i] + 1;
    for (i = 0; i < 60; i++) {
        a[i] = a[59 - i] + 1;
        b[i] = b[99 - i] + 2;
    }
    for (i = 0; i < 99; i++)
        b[i] = b[i + 1] - 1;
}

static void ends(void)
{
    int i;
    for (i = 0; i < 50; i++)
        a[i] = a[99 - i] + i;
    for (i = 99; i >= 50; i--)
        a[i] = a[99 - i] - i;
    for (i = 49; i < 100; i++)
        b[i] = b[99 - i] * 3 + i;
}

int main(void)
{
    static const int lengths[] = {0, 1, 2, 3, 7, 100};
    int k;
    fill(1);
    rising();
    put_hex(check(a, 100));
    falling();
    put_hex(check(a, 100));
    for (k = 0; k < 6; k++) {
        fill(k);
        variable(lengths[k]);
        put_hex(check(b, 100));
    }
    fill(2);
    nest(40);
    nest(5);
    put_hex(check(&c[0][0], 320));
    whole();
    put_hex(check(a, 100));
    put_hex(check(b, 100));
    fill(3);
    ends();
    put_hex(check(a, 100));
    put_hex(check(b, 100));
    return 0;
}
