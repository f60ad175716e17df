/* Two-deep nests over one matrix: walked by rows, walked by columns, a
 * triangular nest whose inner trip is n - i, a small matrix product, and
 * outer loops of short constant trip around inner loops of long ones, one
 * of them inside a loop of unknown trip, one around an inner loop tested at
 * its end; the control variables are read after the nests. */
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

static unsigned columns(int n)
{
    unsigned s = 0;
    int i, j;
    for (j = 0; j < n; j++)
        for (i = 0; i < n; i++)
            s = s * 5u + (unsigned)m[i][j];
    return s;
}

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
            int s = 0;
            for (k = 0; k < n; k++)
                s += m[i][k] * p[k][j];
            q[i][j] = s;
        }
}

static int w[3][4][40];

static unsigned short_outer(int n)
{
    int i, j, k;
    unsigned s = 0;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 100; j++)
            w[i][j & 3][j % 40] = w[i][j & 3][j % 40] * 3 + i - j;
    for (k = 0; k < n; k++)
        for (i = 0; i < 3; i++)
            for (j = 0; j < 40; j++)
                w[k][i][j] += k * 5 + i * 2 + j;
    for (i = 1; i < 3; i++) {
        j = 0;
        do {
            w[i][3][j] -= i * j;
            j++;
        } while (j < 40);
    }
    for (k = 0; k < 3; k++)
        for (i = 0; i < 4; i++)
            for (j = 0; j < 40; j++)
                s = s * 3u + (unsigned)w[k][i][j];
    return s + (unsigned)(i * 100 + j);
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
    put_hex(short_outer(0));
    put_hex(short_outer(3));
    return 0;
}
