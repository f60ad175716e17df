/* A large function that runs once, linked between the hot pair's units. */
extern unsigned int table[16];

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
