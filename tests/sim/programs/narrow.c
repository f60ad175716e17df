/* Narrow integers (signed and unsigned char and short) passed to int and
 * unsigned int parameters: each arrives converted, an unsigned byte or
 * halfword without the sign that its load gives it. */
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

int main(void)
{
    unsigned char l = 200;
    put_hex(uc);
    put_hex(us);
    put_hex(mixu(uc, us, sc, ss));
    put_hex(mixs(uc, us, sc, ss));
    put_hex(mixu(l, (unsigned char)(l + 100), (unsigned short)(us + 2), (unsigned char)sc));
    return mixs(l, uc, 0, 0) == -46;
}
