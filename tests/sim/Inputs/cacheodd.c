/* As cachepair, with a callee whose size leaves every arrangement of the
 * pair moving the cold function by two bytes: its literal loads would lose
 * their pool, so nothing moves. */
#include "out.h"

unsigned int table[16];

unsigned int step(unsigned int x)
{
    return (x >> 3) ^ (x * 5u + 1u);
}

#define MIX(k) \
    a = a * 33u + table[(k) & 15]; \
    b ^= a >> ((k) & 7); \
    table[((k) + 5) & 15] += b;

unsigned int cold(unsigned int a)
{
    unsigned int b = 7u;
    MIX(0) MIX(1) MIX(2) MIX(3) MIX(4) MIX(5) MIX(6) MIX(7)
    MIX(8) MIX(9) MIX(10) MIX(11) MIX(12) MIX(13) MIX(14) MIX(15)
    MIX(16) MIX(17) MIX(18) MIX(19) MIX(20) MIX(21) MIX(22) MIX(23)
    MIX(24) MIX(25) MIX(26) MIX(27) MIX(28) MIX(29) MIX(30) MIX(31)
    MIX(32) MIX(33) MIX(34) MIX(35)
    return a + b;
}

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
    put_hex(cold(11u));
    put_hex(walk(17u));
    return 0;
}
