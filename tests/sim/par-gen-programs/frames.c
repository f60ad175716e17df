/* Loops over the variables of a function's frame: parameters and locals
 * read in the bounds and the body, a local whose last value is read after
 * the loop, local sum and maximum reductions, a control variable read
 * after its loop, and the same loops when they run no iteration, which
 * leave those variables as they were. */
#include "out.h"

int a[200], b[200];

static int scaled(int n, int k, int off)
{
    int i, last = -5;
    for (i = 0; i < n; i++) {
        last = a[i] * k + off;
        b[i] = last;
    }
    return last;
}

static int sum_of(int lo, int hi)
{
    int i, s = 7;
    for (i = lo; i < hi; i++)
        s += a[i];
    return s;
}

static int max_of(int lo, int hi)
{
    int i, m = -1000;
    for (i = lo; i < hi; i++)
        if (a[i] > m)
            m = a[i];
    return m;
}

static int stepped(int n, int step)
{
    int i;
    for (i = 0; i < n; i += 3)
        b[i] = a[i] + step;
    return i;
}

int main(void)
{
    int i;
    for (i = 0; i < 200; i++)
        a[i] = (i * 37) % 101 - 50;
    put_hex((unsigned)scaled(150, 3, 11));
    put_hex((unsigned)scaled(0, 3, 11));
    put_hex((unsigned)b[149]);
    put_hex((unsigned)sum_of(5, 190));
    put_hex((unsigned)max_of(5, 190));
    put_hex((unsigned)sum_of(9, 9));
    put_hex((unsigned)max_of(9, 9));
    put_hex((unsigned)stepped(100, 3));
    put_hex((unsigned)stepped(0, 3));
    put_hex((unsigned)b[99]);
    return 0;
}
