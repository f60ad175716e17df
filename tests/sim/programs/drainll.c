/* Two arms store into one int, the first a long long narrowed to it, the
 * second an int expression: the drain gives the join one store of a value
 * each arm computes, which must have one width on both paths (a long long
 * taking the second arm's int left its high word unset). */
#include "out.h"

int g, h;
signed char c = -91;

int put(int *p, long long v, int k, int m)
{
    if (!k)
        *p = (int)v;
    else
        *p = (int)(15 ^ (c |= (m != 0)));
    h = k + m;
    return m;
}

int main(void)
{
    int i;
    long long v = 0x123456789LL;
    for (i = 0; i < 3; i++) {
        put(&g, v + i, i & 1, i);
        put_hex((unsigned)g);
        put_hex((unsigned)c);
        put_hex((unsigned)h);
    }
    return 0;
}
