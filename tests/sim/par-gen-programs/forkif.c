/* Loops that fork only when their trip count is worth it (par,
 * conditional_fork): the same loops over few and many iterations, with a
 * sum, a last value and the control variable read after the loop, so that
 * both the serial way and the parallel one give every result. */
#include "out.h"

int a[3000], b[3000];

static int dot(int n)
{
    int i, s = 3;
    for (i = 0; i < n; i++)
        s += a[i] * b[i];
    return s;
}

static int last(int n)
{
    int i, t = -1;
    for (i = 0; i < n; i++) {
        t = a[i] - b[i];
        b[i] = t * 2;
    }
    return t;
}

static int ended(int from, int n)
{
    int i;
    for (i = from; i < n; i += 2)
        a[i] = a[i] + i;
    return i;
}

int main(void)
{
    static const int counts[] = {0, 1, 7, 60, 150, 999, 3000};
    int i, k;
    for (i = 0; i < 3000; i++) {
        a[i] = (i * 37) % 101 - 50;
        b[i] = (i * 11) % 23 - 9;
    }
    for (k = 0; k < 7; k++) {
        put_hex((unsigned)dot(counts[k]));
        put_hex((unsigned)last(counts[k]));
        put_hex((unsigned)ended(k, counts[k]));
    }
    put_hex((unsigned)dot(3000));
    return 0;
}
