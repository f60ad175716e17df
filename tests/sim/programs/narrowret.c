/* Narrow results and arguments across calls: each callee computes a value
 * wider than its declared type, so the value the caller reads is right only
 * when the narrowing of the result is done on one side of the call. */
#include "out.h"
static unsigned short uhalf(unsigned int x) { return (unsigned short)(x * 7u); }
static short shalf(unsigned int x) { return (short)(x * 5u + 3u); }
static unsigned char ubyte(unsigned int x) { return (unsigned char)(x + 0x1F3u); }
static signed char sbyte(unsigned int x) { return (signed char)(x * 3u); }
unsigned short ext_uhalf(unsigned int x) { return (unsigned short)(x << 3); }
signed char ext_sbyte(unsigned int x) { return (signed char)(x ^ 0x2C5u); }
static unsigned int take(unsigned short h, signed char c, unsigned char b, short s) {
    return (unsigned int)h * 3u + (unsigned int)(int)c + (unsigned int)b * 5u + (unsigned int)(int)s;
}
int main(void) {
    unsigned int acc = 0, i;
    for (i = 0; i < 40; i++) {
        unsigned int x = 0x9E3779B9u * (i + 1u);
        acc = acc * 31u + uhalf(x);
        acc = acc * 31u + (unsigned int)(int)shalf(x);
        acc = acc * 31u + ubyte(x);
        acc = acc * 31u + (unsigned int)(int)sbyte(x);
        acc = acc * 31u + ext_uhalf(x);
        acc = acc * 31u + (unsigned int)(int)ext_sbyte(x);
        acc ^= take((unsigned short)(x + 0x12345u), (signed char)(x >> 3), (unsigned char)(x * 9u), (short)(x >> 1));
    }
    put_hex(acc);
    put_hex((unsigned int)uhalf(0xFFFFFu) + (unsigned int)(int)sbyte(0xFFu));
    return 0;
}
