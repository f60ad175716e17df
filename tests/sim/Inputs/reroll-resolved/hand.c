/* Inner loops laid out by hand inside a loop: stores along a row, pairs of
 * statements, constants in values, sums into a fixed element (integers
 * left to right and grouped, doubles by subtraction), a loop of unknown
 * trip, and bodies whose constants skip or stop growing, which stay. */
#include "out.h"

int a[40][4], b[40][4], x[40], acc[4];
double d[40][3], dacc[2];

static unsigned check(const int* v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static void rows(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i][0] = b[i][0] * 2 - i;
        a[i][1] = b[i][1] * 2 - i;
        a[i][2] = b[i][2] * 2 - i;
        a[i][3] = b[i][3] * 2 - i;
    }
}

static void pairs(void)
{
    int i;
    for (i = 0; i < 40; i++) {
        a[i][1] = b[i][0] + a[i][0];
        x[i] = a[i][1] * 3;
        a[i][2] = b[i][1] + a[i][1];
        x[i] = a[i][2] * 3;
    }
}

static void values(void)
{
    int i;
    for (i = 0; i < 40; i++) {
        b[i][1] = i * 3 + 1;
        b[i][2] = i * 3 + 2;
        b[i][3] = i * 3 + 3;
    }
}

static void sums(void)
{
    int i;
    for (i = 0; i < 40; i++)
        acc[2] = acc[2] + b[i][0] + b[i][1] + b[i][2] + b[i][3];
    for (i = 0; i < 40; i++)
        acc[1] = acc[1] + (b[i][1] * 3 + (b[i][2] * 3 + b[i][3] * 3));
    for (i = 0; i < 40; i++)
        dacc[1] = dacc[1] - d[i][0] * 0.5 - d[i][1] * 0.5 - d[i][2] * 0.5;
}

static void skipped(void)
{
    int i;
    for (i = 0; i < 40; i++) {
        a[i][0] = b[i][0] + 1;
        a[i][1] = b[i][1] + 1;
        a[i][3] = b[i][2] + 1;
    }
}

static void stalls(void)
{
    int i;
    for (i = 0; i < 40; i++) {
        a[i][1] = b[i][1] - 4;
        a[i][2] = b[i][2] - 4;
        a[i][2] = b[i][2] - 4;
    }
}

int main(void)
{
    int i, k;
    for (i = 0; i < 40; i++) {
        for (k = 0; k < 4; k++)
            b[i][k] = (i * 7 + k * 5) % 23 - 11;
        for (k = 0; k < 3; k++)
            d[i][k] = (double)((i + k) % 9) / 8.0 + 1e14 * (k & 1);
    }
    rows(37);
    put_hex(check(&a[0][0], 160));
    pairs();
    put_hex(check(&a[0][0], 160));
    put_hex(check(x, 40));
    sums();
    values();
    sums();
    put_hex(check(acc, 4));
    put_hex((unsigned)(long long)dacc[1]);
    skipped();
    put_hex(check(&a[0][0], 160));
    stalls();
    put_hex(check(&a[0][0], 160));
    put_hex(check(&b[0][0], 160));
    return 0;
}
