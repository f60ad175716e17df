/* Serial loops around parallel ones: a row update repeated over a
 * run-time count of rows, a sum per row whose result the outer loop uses,
 * an inner loop that runs no iteration in some outer iterations, a
 * triangular nest, a nest in a function over its parameters, and a
 * reduction into an array of the frame inside the serial loop. */
#include "out.h"

int a[300], b[300], rowsum[20];
int n = 250, reps = 6;
int total;

static void rows(void)
{
    int i, j;
    for (j = 0; j < 6; j++)
        for (i = 0; i < n; i++)
            a[i] = a[i] + b[i] * j;
}

static void sums(void)
{
    int i, j, s;
    total = 0;
    for (j = 0; j < 20; j++) {
        s = 0;
        for (i = 0; i < n; i++)
            s += a[i] ^ j;
        rowsum[j] = s;
        total += s;
    }
}

static void some(void)
{
    int i, j;
    for (j = 0; j < 12; j++)
        for (i = 0; i < j * 20 - 100; i++)
            b[i] = b[i] + j;
}

static void tri(void)
{
    int i, j;
    for (j = 1; j < 30; j++)
        for (i = 0; i < j * 8; i++)
            a[i] -= j;
}

static int params(int m, int k)
{
    int i, j, t = 0;
    for (j = 0; j < k; j++)
        for (i = 0; i < m; i++)
            b[i] += i ^ j;
    for (i = 0; i < m; i++)
        t += b[i];
    return t;
}

/* into an array of the frame, inside the serial loop */
static int local_rows(void)
{
    int i, j, h[8];
    for (i = 0; i < 8; i++)
        h[i] = i;
    for (j = 0; j < 5; j++)
        for (i = 0; i < n; i++)
            h[b[i] & 7] += a[i] + j;
    return h[3] * 5 + h[6];
}

static unsigned hash(void)
{
    int i;
    unsigned h = 0;
    for (i = 0; i < 300; i++)
        h = h * 33u + (unsigned)a[i] + (unsigned)b[i] * 7u;
    return h;
}

int main(void)
{
    int i;
    for (i = 0; i < 300; i++) {
        a[i] = (i * 37) % 101 - 50;
        b[i] = (i * 11) % 13 - 6;
    }
    rows();
    put_hex(hash());
    sums();
    put_hex((unsigned)total);
    put_hex((unsigned)rowsum[7]);
    some();
    put_hex(hash());
    tri();
    put_hex(hash());
    put_hex((unsigned)params(200, 5));
    put_hex((unsigned)params(0, 3));
    put_hex((unsigned)local_rows());
    put_hex(hash());
    return 0;
}
