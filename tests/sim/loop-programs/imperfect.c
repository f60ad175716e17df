/* Two-deep nests with scalar assignments between the outer loop's header
 * and its inner loop: values of the outer variable, a chain of two such
 * values, one that is read after the nest, one whose operand the inner
 * loop changes, and one read before it is set in the next round. */
#include "out.h"

#define N 9

int m[N][N];

static unsigned scaled(int n)
{
    unsigned s = 0;
    int i, j, t;
    for (i = 0; i < n; i++) {
        t = i * 3 + 1;
        for (j = 0; j < n; j++)
            s = s * 3u + (unsigned)(m[i][j] * t);
    }
    return s;
}

static void chained(int n)
{
    int i, j, t, u;
    for (i = 0; i < n; i++) {
        t = i + 2;
        u = t * t - n;
        for (j = 0; j < n; j++)
            m[i][j] = u + j;
    }
}

static int after(int n)
{
    int i, j, t = 0, s = 0;
    for (i = 0; i < n; i++) {
        t = i * 2;
        for (j = 0; j < n; j++)
            s += t + j;
    }
    return s + t;
}

static int changed(int n)
{
    int i, j, t, k = 1, s = 0;
    for (i = 0; i < n; i++) {
        t = i + k;
        for (j = 0; j < n; j++) {
            s += t;
            k++;
        }
    }
    return s;
}

static int carried(int n)
{
    int i, j, t = 5, s = 0;
    for (i = 0; i < n; i++) {
        for (j = 0; j < n; j++)
            s += t;
        t = i;
    }
    return s;
}

int main(void)
{
    int i, j;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++)
            m[i][j] = (i * 5 + j) % 7 - 3;
    put_hex(scaled(N));
    put_hex(scaled(0));
    chained(N);
    put_hex(scaled(N));
    put_hex((unsigned)after(N));
    put_hex((unsigned)after(0));
    put_hex((unsigned)changed(N));
    put_hex((unsigned)carried(N));
    return 0;
}
