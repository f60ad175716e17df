/* The hot pair walk and step in two units with a cold unit linked
 * between them, the pair run and hop inside a unit of its own, and calls
 * into hop's unit from here (hop_tail) and from assembly code by BSR (hop). */
#include "out.h"

unsigned int table[16];
unsigned int step(unsigned int x);
unsigned int cold(unsigned int a);
unsigned int hop_tail(unsigned int x);
unsigned int heavy(unsigned int a);
unsigned int run(unsigned int n);
unsigned int hop_by_bsr(unsigned int x);

unsigned int walk(unsigned int n)
{
    unsigned int x = 1u, i;
    for (i = 0; i < n; i++)
        x = step(x) + i;
    return x;
}

int main(void)
{
    unsigned int i;
    for (i = 0; i < 16; i++)
        table[i] = i * 7u + 3u;
    put_hex(walk(3000u));
    put_hex(run(2000u));
    put_hex(cold(11u));
    put_hex(heavy(13u));
    put_hex(hop_tail(21u));
    put_hex(hop_by_bsr(99u));
    return 0;
}
