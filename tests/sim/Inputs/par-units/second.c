/*
 * f adds twice each element of v into hb by its low four bits, and show prints a hash of the sums.
 */
#include "out.h"
extern int v[200];
extern int n;
int hb[16];
void f(void)
{
    int i;
    for (i = 0; i < n; i++)
        hb[v[i] & 15] += 2 * v[i];
}
int show(void)
{
    int i;
    unsigned h = 0;
    for (i = 0; i < 16; i++)
        h = h * 17u + (unsigned)hb[i];
    put_hex(h);
    return 0;
}
