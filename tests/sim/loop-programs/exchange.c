/* Nests whose loops may trade places: walked by columns with unknown and
 * constant bounds, each bound zero in turn, a control variable read after
 * the nest, a dependence that forbids the trade, a triangular nest and a
 * three-deep nest. */
#include "out.h"

#define R 9
#define C 7

int g[R][C], h[R][C], t[4][5][6];

/* Multiplying by 3 before each addition makes the result depend on where a value sits, not just on
   the total; unsigned arithmetic wraps. */
static unsigned sum(void)
{
    unsigned s = 0;
    int i, j;
    for (i = 0; i < R; i++)
        for (j = 0; j < C; j++)
            s = s * 3u + (unsigned)g[i][j];
    return s;
}

static void columns(int n, int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < n; i++)
            g[i][j] = g[i][j] * 2 + i - j;
}

static void fixed(void)
{
    int i, j;
    for (j = 0; j < C; j++)
        for (i = 0; i < R; i++)
            h[i][j] = i * 5 + j;
}

/* Bounds 9 and 7 give 9007, and n of 0 gives 7. With m of 0 the inner loop never starts, so i
   keeps its 100 and the result is 100000. */
static int read_after(int n, int m)
{
    int i = 100, j = 200;
    for (j = 0; j < m; j++)
        for (i = 0; i < n; i++)
            g[i][j] += 1;
    return i * 1000 + j;
}

/* Each element reads the one a row down in the previous column, already updated by the round
   before: g[0][2] needs the new g[1][1]. Walking by rows would read the old value. */
static void carried(int n, int m)
{
    int i, j;
    for (j = 1; j < m; j++)
        for (i = 0; i < n - 1; i++)
            g[i][j] = g[i + 1][j - 1] + 1;
}

/* n bounds both subscripts, so it must not exceed C. */
static void triangle(int n)
{
    int i, j;
    for (j = 0; j < n; j++)
        for (i = j; i < n; i++)
            g[i][j] = g[i][j] + h[i][j];
}

static void deep(int a, int b, int c)
{
    int i, j, k;
    for (k = 0; k < c; k++)
        for (j = 0; j < b; j++)
            for (i = 0; i < a; i++)
                t[i][j][k] = t[i][j][k] * 3 + i + j * 2 + k;
}

int main(void)
{
    int i, j, k;
    unsigned s = 0;
    for (i = 0; i < R; i++)
        for (j = 0; j < C; j++)
            g[i][j] = (i * 3 + j * 5) % 7;
    columns(R, C);
    put_hex(sum());
    /* A zero bound leaves g alone, so the next sum repeats the previous one. */
    columns(0, C);
    columns(R, 0);
    put_hex(sum());
    fixed();
    for (i = 0; i < R; i++)
        for (j = 0; j < C; j++)
            s = s * 5u + (unsigned)h[i][j];
    put_hex(s);
    put_hex((unsigned)read_after(R, C));
    put_hex((unsigned)read_after(0, C));
    put_hex((unsigned)read_after(R, 0));
    carried(R, C);
    put_hex(sum());
    triangle(C);
    put_hex(sum());
    /* t starts as zeros, so this call leaves i + 2 * j + k in each element. */
    deep(4, 5, 6);
    deep(4, 0, 6);
    s = 0;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 5; j++)
            for (k = 0; k < 6; k++)
                s = s * 7u + (unsigned)t[i][j][k];
    put_hex(s);
    return 0;
}
