/* Calls whose argument registers are all bound while the values for them
 * were computed across other calls of the same block: the values wait in
 * the frame and come back into their argument registers for the call. */
#include "out.h"

int l13 = 0x1301, l14 = 0x1402, l115 = 0x1151, l204 = 0x2040, l226 = 0x1151;
unsigned int seen;

static unsigned short four(unsigned a, unsigned b, unsigned c, unsigned d)
{
    seen = seen * 31u + a * 7u + b * 5u + c * 3u + d;
    return (unsigned short)(a ^ b ^ c ^ d);
}

int one(unsigned v)
{
    seen = seen * 17u + v;
    return (int)(v >> 1);
}

int spread(void)
{
    four(l14, l13, l13, l13);
    one(1U ^ l204);
    return ((unsigned)l226 ^ 0U) != (unsigned)l115;
}

char c = -3;
unsigned char u = 0xF1;

int g4(char w, int x, int y, char z)
{
    put_hex((unsigned)(int)w);
    put_hex((unsigned)x);
    put_hex((unsigned)y);
    put_hex((unsigned)(int)z);
    return w + x + y + z;
}

int h1(int x, unsigned char y) { return x * 256 + y; }
int h2(long long v) { return (int)(v >> 32) ^ (int)v; }
int h3(int x) { return x + 3; }
int h4(int x) { return x * 4; }
int h5(unsigned *p) { return (int)*p + 5; }

int nested(void)
{
    int i = 12;
    long long ll = 0x123456789LL;
    unsigned a[1];
    a[0] = 40;
    g4(c, h1((0 != 255UL), u), i, c);
    put_hex((unsigned)h2(ll));
    return h3(h4(h5(&a[0])));
}

int main(void)
{
    put_hex((unsigned)spread());
    put_hex(seen);
    l226 = 7;
    put_hex((unsigned)spread());
    put_hex(seen);
    put_hex((unsigned)nested());
    return 0;
}
