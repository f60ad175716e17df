/* Nests whose outer loop has fewer iterations than processors, coalesced
 * into one loop over a normalized index that the processors share out
 * (under par,coalescing and par,coalescing_innermost): the index split
 * into the two loops' indices, once with the outer index read after the
 * nest; and nests whose inner loop runs in parallel alone, three deep or
 * with a sum over it. */
#include "out.h"

int g[3][4], h[3][6], t3[2][3][50];
int v[300];
int last;

static void pow2(void)
{
    int i, j;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            g[i][j] = v[i * 4 + j] - i * j;
}

static void six(void)
{
    int i, j;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 6; j++)
            h[i][j] = v[i * 6 + j] + i * j;
}

static void deep(void)
{
    int i, j, k;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            for (k = 0; k < 50; k++)
                t3[i][j][k] = v[k] * (i + 2) + j - k;
}

static int sum(void)
{
    int i, j, s = 7;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            s += g[i][j] ^ j;
    return s;
}

static int after(void)
{
    int i, j;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 6; j++)
            h[i][j] -= i;
    return i;
}

int main(void)
{
    int i, j, k;
    unsigned x = 0;
    for (i = 0; i < 300; i++)
        v[i] = (i * 37) % 101 - 50;
    pow2();
    six();
    deep();
    for (i = 0; i < 3; i++) {
        for (j = 0; j < 4; j++)
            x = x * 31u + (unsigned)g[i][j];
        for (j = 0; j < 6; j++)
            x = x * 31u + (unsigned)h[i][j];
    }
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            for (k = 0; k < 50; k++)
                x = x * 31u + (unsigned)t3[i][j][k];
    put_hex(x);
    put_hex((unsigned)sum());
    last = after();
    put_hex((unsigned)last);
    x = 0;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 6; j++)
            x = x * 31u + (unsigned)h[i][j];
    put_hex(x);
    return 0;
}
