/* The value of a call kept across another call in a frame too large for a
 * short displacement: without optimization it waits in a frame slot beyond
 * the reach of the displacement forms, whose offset is built in R0, where
 * the call left the value. */
#include "out.h"

static int calls;
int three(int x) { calls++; return x * 3; }
int seven(int x) { calls++; return x + 7; }
char low(int x) { calls++; return (char)(x - 100); }
short mid(int x) { calls++; return (short)(x * -50); }

int far_compare(int k)
{
    int pad[40], i;
    for (i = 0; i < 40; i++)
        pad[i] = i * k;
    three(k) >= seven(k);
    return (three(k) >= seven(k)) + pad[k % 40];
}

int far_narrow(int k)
{
    int pad[40], i;
    for (i = 0; i < 40; i++)
        pad[i] = i + k;
    return (low(k) < mid(k)) * 2 + (mid(k) == low(k)) + pad[39];
}

int main(void)
{
    int k, s = 0;
    for (k = 0; k < 6; k++)
        s = s * 5 + far_compare(k) + far_narrow(k);
    put_hex((unsigned int)s);
    put_hex((unsigned int)calls);
    return 0;
}
