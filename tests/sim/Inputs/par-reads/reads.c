/* Arrays made private to each iteration of a parallel loop, half of each
 * only read, and through inner loops that say no single range: a triangle
 * of inner loops (the inner one ending or starting at the outer one's
 * index, or walking down from it); and, left serial, a loop counting down
 * from a run-time start by 3 and one reading from the top by a negative
 * factor with a step of 2.  The half the loop writes is read after its
 * writes; the other half must start from the array's values in every
 * copy. */
#include "out.h"

int a[64][16], b[64][16];
int n = 61, top = 7;
int w[16], v[16], u[16], x[16], y[16];

static unsigned mix(unsigned h, int z) { return h * 31u + (unsigned)z; }

static unsigned hash(void)
{
    int i, j;
    unsigned h = 0;
    for (i = 0; i < 64; i++)
        for (j = 0; j < 16; j++)
            h = mix(h, b[i][j]);
    for (j = 0; j < 16; j++)
        h = mix(mix(mix(mix(mix(h, w[j]), v[j]), u[j]), x[j]), y[j]);
    return h;
}

static void ending(int m)
{
    int i, j, k, s;
    for (i = 0; i < m; i++) {
        s = 0;
        for (j = 8; j < 16; j++)
            w[j] = a[i][j] + i;
        for (j = 0; j < 8; j++)
            for (k = 0; k <= j; k++)
                s += w[k] * (j + 1);
        for (j = 8; j < 16; j++)
            b[i][j] = w[j] * 2 + s;
    }
}

static void starting(int m)
{
    int i, j, k, s;
    for (i = 0; i < m; i++) {
        s = 0;
        for (j = 0; j < 8; j++)
            v[j] = a[i][j] - i;
        for (j = 0; j < 4; j++)
            for (k = j + 9; k < 16; k++)
                s += v[k] - j;
        for (j = 0; j < 8; j++)
            b[i][j] = v[j] + s;
    }
}

static void falling(int m)
{
    int i, j, k, s;
    for (i = 0; i < m; i++) {
        s = 0;
        for (j = 0; j < 8; j++)
            u[j] = a[i][j] * 3;
        for (j = 7; j >= 0; j--)
            for (k = 15 - j; k > 7; k--)
                s += u[k] * k;
        for (j = 0; j < 8; j++)
            b[i][j] += u[j] - s;
    }
}

static void down_by_three(int m, int start)
{
    int i, j, s;
    for (i = 0; i < m; i++) {
        s = 0;
        for (j = 0; j < 8; j++)
            x[j] = a[i][15 - j] + j;
        for (j = start; j >= 0; j -= 3)
            s += x[j + 8];
        for (j = 0; j < 8; j++)
            b[i][j] ^= x[j] + s;
    }
}

static void from_the_top(int m, int count)
{
    int i, j, s;
    for (i = 0; i < m; i++) {
        s = 0;
        for (j = 8; j < 16; j++)
            y[j] = a[i][j] * i;
        for (j = 0; j < count; j += 2)
            s += y[7 - j] * (j + 1);
        for (j = 8; j < 16; j++)
            b[i][j] -= y[j] + s;
    }
}

int main(void)
{
    int i, j;
    for (i = 0; i < 64; i++)
        for (j = 0; j < 16; j++)
            a[i][j] = (i * 7 + j * 5) % 19 - 9;
    /* by name: an array whose address is taken is never private */
    for (j = 0; j < 16; j++) {
        w[j] = (j * 3) % 23 - 7;
        v[j] = (j * 5) % 23 - 7;
        u[j] = (j * 7) % 23 - 7;
        x[j] = (j * 11) % 23 - 7;
        y[j] = (j * 13) % 23 - 7;
    }
    ending(n);
    starting(n);
    falling(n);
    down_by_three(n, top);
    from_the_top(n, top + 1);
    put_str("reads ");
    put_hex(hash());
    return 0;
}
