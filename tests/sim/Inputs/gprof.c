/* Compiled with -G: every function calls _mcount with a counter of its own
 * when it is entered. */
#include "out.h"

void report(void);

static int square(int x) { return x * x; }

int twice(int x) { return square(x) + square(x); }

int leaf(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += twice(i);
    return s;
}

int main(void)
{
    int s = leaf(3) + leaf(2);
    put_hex((unsigned int)s);
    report();
    return 0;
}
