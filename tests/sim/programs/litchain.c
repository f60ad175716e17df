/* Wide constants related by shifts of one, by adds and by shifts of two,
 * across compares and if/else diamonds: the aggressive literal reuse may
 * compute each from the one before, its shifts by one writing the T bit
 * that the compares around them set and the branches read. */
#include "out.h"

volatile int sink;

int straight(int x, int y) { return ((x + 1000) ^ (y + 2000)) + ((x | 4000) & (y + 8000)); }
int sstraight(int x, int y) { return ((x + 40000) ^ (y + 20000)) + ((x | 10000) & (y + 5000)); }
unsigned ustraight(unsigned x, unsigned y) { return ((x + 64000u) ^ (y + 32000u)) + ((x | 16000u) & (y + 8000u)); }
int carried(int x, int y)
{
    long long w = (long long)x + y;
    return (int)(w >> 3) + (x + 1000) + ((y < x) ? 2000 : 4000) + (x ^ 8000) + (y < 0);
}

int doubling(int x, int y)
{
    int a = x + 1000, b, c, d;
    if (x > y)
        sink = a;
    b = y ^ 2000;
    c = (x < 3) ? x + 4000 : y - 4000;
    d = c | 8000;
    return a + b + c + d + (x == y ? 16000 : 0);
}

int halving(int x)
{
    int s = 0;
    if (x & 1)
        s += 40000;
    else
        s -= 40000;
    s ^= 20000;
    s += (x > 10) ? 10000 : -1;
    return s + 5000 + (x != 2);
}

unsigned uhalving(unsigned x)
{
    unsigned r = x + 64000u;
    r = (x > 5u) ? r ^ 32000u : r + 16000u;
    return r + 8000u + (x < 3u ? 4000u : 2u);
}

int main(void)
{
    int i;
    for (i = 0; i < 6; ++i) {
        put_hex((unsigned)doubling(i, 3 - i));
        put_hex((unsigned)halving(i * 7));
        put_hex(uhalving((unsigned)i * 3u));
        put_hex((unsigned)straight(i, -i));
        put_hex((unsigned)sstraight(i * 1000, i - 5));
        put_hex(ustraight((unsigned)i * 77u, 0xFFFF0000u + (unsigned)i));
        put_hex((unsigned)carried(i - 2, 0x7FFFFFF0 + i));
    }
    return doubling(1, 1) == 0 ? 1 : 0;
}
