/* The caller of a hot pair whose callee lies in another unit, with a cold
 * unit linked between the two: walk, the last function of its unit, calls
 * step thousands of times. */
#include "out.h"

unsigned int table[16];
unsigned int step(unsigned int x);
unsigned int cold(unsigned int a);
unsigned int walk(unsigned int n);

int main(void)
{
    unsigned int i;
    for (i = 0; i < 16; i++)
        table[i] = i * 7u + 3u;
    put_hex(walk(3000u));
    put_hex(cold(11u));
    put_hex(walk(17u));
    return 0;
}

unsigned int walk(unsigned int n)
{
    unsigned int x = 1u, i;
    for (i = 0; i < n; i++)
        x = step(x) + i;
    return x;
}
