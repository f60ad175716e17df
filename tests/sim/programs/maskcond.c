/* Masked tests of simple variables against 0 and against their mask, as
 * branch conditions and in ?: tests: signed and unsigned chars, shorts and
 * ints, the always-false and always-true orders, negated conjunctions, the
 * same test twice, two masks of one variable, and a volatile variable. */
#include "out.h"

volatile unsigned char vf;

unsigned int test(unsigned char f, signed char s, unsigned short h, int i, unsigned int u, unsigned char g)
{
    unsigned int m = 0;
    if ((f & 0x80) > 0) m |= 1u << 0;
    if ((f & 0x01) < 0) m |= 1u << 1;
    if ((f & 0x02) >= 0) m |= 1u << 2;
    if ((f & 0x04) <= 0) m |= 1u << 3;
    if ((s & 0x40) > 0) m |= 1u << 4;
    if ((s & 0x100) > 0) m |= 1u << 5;
    if ((h & 0x8000) > 0) m |= 1u << 6;
    if ((i & 0x7fffffff) > 0) m |= 1u << 7;
    if ((u & 0x80000000u) > 0) m |= 1u << 8;
    if ((f & 4) == 4) m |= 1u << 9;
    if ((f & 6) == 6) m |= 1u << 10;
    if (f > 0) m |= 1u << 11;
    if (u > 0) m |= 1u << 12;
    if (!(f == 1 && s == 2)) m |= 1u << 13;
    if (!(h != 3 || i != 4)) m |= 1u << 14;
    if (((f != 0) ? 1 : 0) != 0) m |= 1u << 15;
    if (((s != 0) ? 1 : 0) == 0) m |= 1u << 16;
    if (f == 3 && f == 3) m |= 1u << 17;
    if ((f & 1) != 0 || (f & 2) != 0) m |= 1u << 18;
    if ((f & 8) == 0 && (f & 16) == 0) m |= 1u << 19;
    if ((f & ~g) != 0) m |= 1u << 20;
    if ((vf & 0x10) > 0) m |= 1u << 21;
    if ((vf & 0x20) < 0) m |= 1u << 22;
    if (0 < f) m |= 1u << 23;
    if ((u & 0x10) == 0x10) m |= 1u << 24;
    return m;
}

int main(void)
{
    unsigned int h = 0;
    int k;
    for (k = 0; k < 300; k++) {
        unsigned char f = (unsigned char)(k * 37);
        signed char s = (signed char)(k * 11 - 100);
        unsigned short hh = (unsigned short)(k * 1009);
        int i = (k & 1) ? k * 7919 : -k * 104729;
        unsigned int u = (unsigned int)k * 2654435761u;
        unsigned char g = (unsigned char)(k * 13);
        if (k % 17 == 0) { f = 0; s = 0; hh = 3; i = 4; u = 0; }
        vf = (unsigned char)(k * 29);
        h = h * 31 + test(f, s, hh, i, u, g);
        if (k % 50 == 0)
            put_hex(test(f, s, hh, i, u, g));
    }
    put_hex(h);
    return 0;
}
