/* Triangular nests walked by columns: their bounds follow the outer control
 * variable, so the loops trade places through the new bounds; strict and
 * inclusive tests, an offset start, a dependence that forbids the order,
 * and an empty triangle. */
#include <stdio.h>

#define N 24
static int a[N][N];
static int b[N][N];
static int c[N + 1][N + 1];

static void lower_triangle(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j <= i; j++)
            a[j][i] = i * 3 + j;
}

static void upper_band(int n)
{
    int i, j;
    for (i = 1; i <= n; i++)
        for (j = i; j < n; j++)
            b[j][i] += i - 2 * j;
}

static void offset_start(int n, int k)
{
    int i, j;
    for (i = 2; i < n; i++)
        for (j = i - 2; j < n - k; j++)
            c[j][i] = c[j][i] * 2 + i + j;
}

/* c[j][i] reads c[j + 1][i - 1]: the exchanged order would read it before
 * it is written */
static void carried(int n)
{
    int i, j;
    for (i = 1; i < n; i++)
        for (j = 0; j < i; j++)
            c[j][i] = c[j + 1][i - 1] + 1;
}

static unsigned sum(const int* p, int count)
{
    unsigned s = 0;
    int k;
    for (k = 0; k < count; k++)
        s = s * 31u + (unsigned)p[k];
    return s;
}

int main(void)
{
    int k;
    for (k = 0; k < (N + 1) * (N + 1); k++)
        (&c[0][0])[k] = k % 7;
    lower_triangle(N);
    upper_band(N);
    upper_band(0);
    offset_start(N, 3);
    offset_start(1, 0);
    carried(N);
    lower_triangle(0);
    printf("%u %u %u\n", sum(&a[0][0], N * N), sum(&b[0][0], N * N), sum(&c[0][0], (N + 1) * (N + 1)));
    return 0;
}
