/* Code and data in sections of their own: functions, initialized data,
 * constants and zeroed storage under `#pragma section`, calls between the
 * named and the default code sections both ways, and variables at fixed
 * addresses (a zeroed pair that shares one section, an initialized one on
 * its own), reached through pointers kept in data as well as directly. */
#include "out.h"

int plain = 3;
int plain_zero;
static int helper(int v);

#pragma section fast
int table[4] = {10, 20, 30, 40};
const int scale = 7;
int counter;
static int hidden = 5;
int fast_sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n && i < 4; i++)
        s += table[i] * scale;
    counter += s;
    return s + helper(hidden);
}
#pragma section

#pragma section slow
const char slow_text[] = "slow";
int slow_len(void)
{
    int n = 0;
    while (slow_text[n])
        n++;
    return n + fast_sum(2);
}
#pragma section

#pragma address port_a=0x00300000
#pragma address port_b=0x00300004
#pragma address port_c=0x00300100
int port_a;
int port_b;
int port_c = 0x5A5A;
int *port_ptr = &port_b;

static int helper(int v) { return v * 100 + plain + plain_zero; }

int main(void)
{
    put_hex((unsigned)fast_sum(4));
    put_hex((unsigned)slow_len());
    put_hex((unsigned)counter);
    port_a = 0x1111;
    *port_ptr = 0x2222;
    port_c += port_a + port_b;
    put_hex((unsigned)(port_a + port_b));
    put_hex((unsigned)port_c);
    return 0;
}
