/* Narrow counters and values: a byte or halfword is cut back to its type
 * where C asks for it, and read back wide where it is compared, shifted or
 * returned; the counter of a loop wraps at 256, a signed byte turns
 * negative, a sum of bytes and a shifted halfword keep only their low bits. */
#include "out.h"

static unsigned int g;

int wrap(unsigned char p)
{
    for (; p != 0; p++)
        g++;
    return p;
}

int fold(const unsigned char *s, int n)
{
    unsigned char sum = 0;
    int i;
    for (i = 0; i < n; i++)
        sum = (unsigned char)(sum * 3 + s[i]);
    return sum;
}

int steps(signed char p)
{
    int k = 0;
    while (p > -100) {
        p -= 7;
        k++;
    }
    return k + p;
}

unsigned short mix(unsigned short a, unsigned short b)
{
    unsigned short t = (unsigned short)(a + b);
    t = (unsigned short)(t << 3);
    return (unsigned short)(t ^ a);
}

int main(void)
{
    static const unsigned char bytes[] = {200, 100, 37, 255, 1, 0, 99};
    put_hex(wrap(250));
    put_hex(g);
    put_hex(fold(bytes, 7));
    put_hex(steps(5));
    put_hex(steps(-128));
    put_hex(mix(0xFFF0, 0x30));
    put_hex(mix(0x1234, 0xFEDC));
    return 0;
}
