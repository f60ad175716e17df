/* Narrow integers (signed and unsigned char and short) passed to int and
 * unsigned int parameters, and ints passed to char and short parameters:
 * each arrives converted, an unsigned byte or halfword without the sign
 * that its load gives it, an int cut to the parameter's size. */
#include "out.h"

unsigned char uc = 246;
signed char sc = -10;
unsigned short us = 65535;
short ss = -2;

unsigned int mixu(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
    return a * 0x1000000u + (b ^ c) + d * 3u;
}

int mixs(int a, int b, int c, int d) { return a - b + c * 2 - d; }

int cut(signed char a, unsigned char b, short c, unsigned short d) { return a * 7 + b * 5 + c * 3 + d; }

int v = 0x6F79B347;

/* a char result leaves the callee cut to its size: 200 + 100 is 44 */
unsigned char sum8(unsigned char a, unsigned char b) { return a + b; }
signed char dif8(signed char a, signed char b) { return a - b; }

int main(void)
{
    unsigned char l = 200;
    put_hex(uc);
    put_hex(us);
    put_hex(mixu(uc, us, sc, ss));
    put_hex(mixs(uc, us, sc, ss));
    put_hex(mixu(l, (unsigned char)(l + 100), (unsigned short)(us + 2), (unsigned char)sc));
    put_hex(cut(v, v, v, v));
    put_hex(cut(v + 0x40, v >> 8, v >> 4, -v));
    put_hex(sum8(l, 100) * 16u + (unsigned short)(sum8(uc, uc) << 4));
    put_hex(dif8(-100, 100) + 1000);
    return mixs(l, uc, 0, 0) == -46;
}
