/* Two-deep nests over one matrix: walked by rows, walked by columns, a
 * triangular nest whose inner trip is n - i, and a small matrix product. */
#include "out.h"

#define N 12

int m[N][N], p[N][N], q[N][N];

static unsigned rows(int n)
{
    unsigned s = 0;
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++)
            s = s * 3u + (unsigned)m[i][j];
    return s;
}

/* Scaling s by 5 at each step ties the result to the visiting order; the same elements taken by
   rows would generally give another value. */
static unsigned columns(int n)
{
    unsigned s = 0;
    int i, j;
    for (j = 0; j < n; j++)
        for (i = 0; i < n; i++)
            s = s * 5u + (unsigned)m[i][j];
    return s;
}

/* With n of 12, row 0 adds 12 elements and row 11 adds one. This is a plain sum, so the visiting
   order does not affect it. */
static unsigned triangle(int n)
{
    unsigned s = 0;
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < n - i; j++)
            s += (unsigned)(m[i][j] * (j + 1));
    return s;
}

static void product(int n)
{
    int i, j, k;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++) {
            /* Starts afresh for each element of q. As main fills them, m lies in -5..5 and p in
               0..4, so 12 products stay within 240 of zero. */
            int s = 0;
            for (k = 0; k < n; k++)
                s += m[i][k] * p[k][j];
            q[i][j] = s;
        }
}

int main(void)
{
    int i, j;
    unsigned s = 0;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++) {
            m[i][j] = (i * 7 + j * 3) % 11 - 5;
            p[i][j] = (i + 2 * j) % 5;
        }
    put_hex(rows(N));
    put_hex(columns(N));
    put_hex(triangle(N));
    put_hex(triangle(0));
    product(N);
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++)
            s = s * 7u + (unsigned)q[i][j];
    put_hex(s);
    return 0;
}
