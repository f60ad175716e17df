/* The procedures of the second unit: the area is external here. */
#include "common_area.h"

void bump(int i)
{
    g.a[i] += 1;
    g.s[i] = (short)(g.s[1] + g.a[2]);
}

int twice(void)
{
    return g.a[2] * 2 + g.m[1][2];
}

int through(int *p)
{
    *p = g.a[1] + 2;
    return g.a[3];
}
