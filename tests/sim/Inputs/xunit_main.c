/* The caller's unit of xunit.sh: g, k and count_of are defined in
 * xunit_callee.c; total is defined here and written by g too. */
#include <stdio.h>

int g(int x);
int k(int x);
int count_of(void);
int total;
long wide = 7;

int main(void)
{
    int i, s = 0, t, c, r;
    for (i = 1; i <= 5; ++i)
        s += g(i);
    t = g(-4);
    c = count_of();
    r = k(3);
    printf("%d %d %d %d %d %ld\n", s, t, total, c, r, wide);
    return 0;
}
