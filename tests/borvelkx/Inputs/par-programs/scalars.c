/* Loops the parallelizer classifies: a start read from a variable the loop
 * then changes, a scalar written
 * before it is read, one written on some iterations only and read after the
 * loop, a sum, a product, a stepped scalar, a maximum with its position,
 * two loops separated only by the second one's start, a work array,
 * reductions into array elements and an array packed by a conditional
 * step. */
#include "out.h"

int a[1000], b[1000], c[1000], k, m, hist[8], packed[1001];

static void fill(void)
{
    int i;
    for (i = 0; i < 1000; i++)
        b[i] = (i * 7) % 13 - 6;
}

static unsigned run(int start)
{
    int i, t, last = -1, j = 3, mx = -100, at = -1, n = 0;
    int w[2];
    unsigned s = 0, p = 1;
    k = start;
    for (i = k; i < 1000; i++) {
        a[i] = b[i] * 2;
        k = 5;
    }
    for (i = 0; i < 1000; i++) {
        t = b[i] + 1;
        c[i] = t * t;
    }
    for (i = 0; i < 1000; i++)
        if (b[i] > 4)
            last = i;
    for (i = 0; i < 1000; i++)
        s = s + (unsigned)c[i];
    for (i = 0; i < 20; i++)
        p = p * (unsigned)(b[i] + 7);
    for (i = 0; i < 1000; i++)
        if (b[i] * (i % 7) > mx) {
            mx = b[i] * (i % 7);
            at = i;
        }
    for (i = 0; i < 1000; i++) {
        a[i] = a[i] + j;
        j = j + 2;
    }
    i = 0;
    do {
        c[i] = c[i] + 1;
        i++;
    } while (i < 1000);
    i = 0;
    do {
        a[i] = a[i] - c[i];
        i++;
    } while (i < 1000);
    m = j;
    /* a private work array */
    for (i = 0; i < 1000; i++) {
        w[0] = c[i];
        w[1] = c[i] * 3;
        w[0] = w[0] + w[1];
        a[i] = a[i] + w[0];
    }
    /* reductions into array elements: a histogram and one element */
    for (i = 0; i < 1000; i++)
        hist[a[i] & 7] = hist[a[i] & 7] + 1;
    for (i = 0; i < 1000; i++)
        hist[0] = hist[0] + (b[i] & 3);
    for (i = 0; i < 8; i++)
        k = k * 7 + hist[i];
    for (i = 0; i < 1000; i++)
        if (b[i] > 2) {
            n = n + 1;
            packed[n] = b[i] * i;
        }
    for (i = 1; i <= n; i++)
        k = k * 3 + packed[i];
    return s ^ p ^ (unsigned)last ^ (unsigned)k ^ (unsigned)t ^ (unsigned)(mx * 1000 + at);
}

int main(void)
{
    int i;
    unsigned h = 0;
    fill();
    put_hex(run(10));
    for (i = 0; i < 1000; i++)
        h = h * 31u + (unsigned)a[i];
    put_hex(h);
    put_hex((unsigned)m);
    return 0;
}
