/* The callee of the hot pair between two functions of its own unit, and
 * the program's main. */
#include "out.h"

unsigned int table[16];
unsigned int cold(unsigned int a);
unsigned int both(unsigned int x);
unsigned int mark(unsigned int x);
unsigned int walk(unsigned int n);

unsigned int first(unsigned int x)
{
#ifdef POOL
    /* A constant from the unit's literal pool, behind step. */
    return (x ^ 0x5a5a1234u) + (x >> 2);
#else
    return (x ^ 85u) + (x >> 2);
#endif
}

unsigned int step(unsigned int x)
{
#ifdef STEPPOOL
    /* step itself loads from the pool, which stays behind. */
    return (x >> 3) + (x * 5u + 0x12345679u);
#else
    return (x >> 3) + (x * 5u + 1u);
#endif
}

unsigned int last(unsigned int x)
{
#ifdef CROSS
    /* A call over step, which the unit's own code resolves. */
    return mark(x + 1u) * 3u + table[x & 15u] + first(x);
#else
    return mark(x + 1u) * 3u + table[x & 15u];
#endif
}

#ifdef HOP
/* A constant that holds last's address (the test names it by P's section
 * symbol and last's offset, as an assembler names a local address). */
unsigned int (*const hop)(unsigned int) = last;
#define LAST hop
#else
#define LAST last
#endif

int main(void)
{
    unsigned int i;
    for (i = 0; i < 16; i++)
        table[i] = i * 7u + 3u;
    put_hex(walk(3000u));
    put_hex(cold(11u));
    put_hex(both(5u) + LAST(9u));
    put_hex(walk(17u));
    return 0;
}
