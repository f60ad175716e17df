/* A unit whose functions are rearranged inside it: run calls hop two
 * thousand times across the large heavy, so hop goes behind run.  The
 * code of hop_tail, right behind hop, goes with it. */
extern unsigned int table[16];

unsigned int hop(unsigned int x)
{
    return (x >> 2) + x * 3u + 7u;
}

unsigned int hop_tail(unsigned int x)
{
    return (x ^ 0x5a5au) + table[x & 15];
}

#define MIX(k) \
    a = a * 17u + table[(k) & 15]; \
    b ^= a >> ((k) & 7); \
    table[((k) + 3) & 15] += b;

unsigned int heavy(unsigned int a)
{
    unsigned int b = 5u;
    MIX(0) MIX(1) MIX(2) MIX(3) MIX(4) MIX(5) MIX(6) MIX(7)
    MIX(8) MIX(9) MIX(10) MIX(11) MIX(12) MIX(13) MIX(14) MIX(15)
    MIX(16) MIX(17) MIX(18) MIX(19) MIX(20) MIX(21) MIX(22) MIX(23)
    MIX(24) MIX(25) MIX(26) MIX(27) MIX(28) MIX(29) MIX(30) MIX(31)
    MIX(32) MIX(33) MIX(34) MIX(35) MIX(36) MIX(37) MIX(38) MIX(39)
    return a + b;
}

unsigned int run(unsigned int n)
{
    unsigned int x = 3u, i;
    for (i = 0; i < n; i++)
        x = hop(x) + i;
    return x;
}
