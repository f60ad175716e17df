/* Conversions to char and short that narrow or widen a value: of constants,
 * of variables of each width and signedness, of sums, products, shifts,
 * negations and complements, compared, returned, passed and stored.  Each
 * line is one case. */
#include "out.h"

signed char sc = -1;
unsigned char uc = 0xF0;
short ss = -3;
unsigned short us = 0xFFFE;
int iv = 0x12348765;
unsigned uv = 0x89ABCDEFu;

unsigned short ret_us(int x) { return x; }
signed char ret_sc(unsigned x) { return x; }
int pass(unsigned short a, signed char b, unsigned char c, short d) { return a + b * 3 + c * 5 + d * 7; }

int main(void)
{
    signed char c = -1;
    unsigned short s = 0xfffe;
    int i = 300;
    /* the two forms of the report */
    put_hex((s != (unsigned short)-2) | ((unsigned short)c != 0xffff) << 1);
    /* constants that their type cannot hold */
    put_hex((unsigned short)-2 == 65534);
    put_hex((unsigned char)-1 + 1);
    put_hex((signed char)200 + 0);
    put_hex((short)40000 + 0);
    put_hex((unsigned short)-32768 + (unsigned char)-128);
    /* variables of each width and signedness */
    put_hex((unsigned short)sc);
    put_hex((unsigned short)c + 1);
    put_hex((unsigned char)sc);
    put_hex((unsigned short)ss);
    put_hex((unsigned char)ss);
    put_hex((signed char)uc);
    put_hex((short)us);
    put_hex((signed char)us);
    put_hex((unsigned char)us);
    put_hex((unsigned short)iv);
    put_hex((short)iv);
    put_hex((signed char)iv);
    put_hex((unsigned char)uv);
    put_hex((unsigned short)(signed char)uc);
    put_hex((short)(unsigned char)sc);
    /* results of arithmetic */
    put_hex((unsigned short)(i * 300));
    put_hex((unsigned char)(i + 0xF0));
    put_hex((signed char)(i << 3));
    put_hex((unsigned short)-i);
    put_hex((unsigned char)~i);
    put_hex((unsigned short)(us + 3));
    put_hex((short)(us + 3));
    put_hex((unsigned short)(sc - 1) >> 4);
    put_hex((unsigned char)(uc << 1) == 0xE0);
    /* returned, passed and stored */
    put_hex(ret_us(-5));
    put_hex(ret_sc(0x1FF));
    put_hex(pass(-1, 0x181, -2, 0x18000));
    s = (unsigned short)c;
    put_hex(s);
    c = (signed char)i;
    put_hex(c);
    return 0;
}
