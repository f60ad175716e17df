/* Inner loops whose bounds both subtract the outer control variable: one
 * that reads i + j and j, one whose bounds are constants less i, one whose
 * control variable is read after it, and one whose bounds subtract 2 * i. */
#include "out.h"

int a[400], b[400];

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static int kernels(int n, int m)
{
    int i, j, s = 0;
    for (i = 0; i < 50; i++)
        for (j = n - i; j <= m - i; j++)
            a[i + j] = a[i + j] + j;
    for (i = 1; i < 40; i++)
        for (j = 100 - i; j < 140 - i; j++)
            b[j + i] += i * j - 3;
    for (i = 0; i < 30; i++) {
        for (j = n - i; j < m - i; j++)
            b[j + i + 200] = j;
        s += j;
    }
    for (i = 0; i < 20; i++)
        for (j = n - 2 * i; j <= m - 2 * i; j++)
            a[j + 2 * i + 100] += i;
    return s;
}

int main(void)
{
    put_hex((unsigned)kernels(60, 90));
    put_hex(check(a, 400));
    put_hex(check(b, 400));
    return 0;
}
