/* Narrow integers multiplied in a 32-bit multiply: a short or a char read
 * straight into the multiply keeps its sign or zero extension (the bits above
 * its width are those of the wider value it was cut from). */
#include "out.h"

volatile int v = 0x6F79B347;
volatile int w = -0x1234F0A1;

int main(void)
{
    signed char a = (signed char)v;
    unsigned char b = (unsigned char)v;
    short c = (short)v;
    unsigned short d = (unsigned short)v;
    short e = (short)w;
    unsigned short f = (unsigned short)w;
    put_hex((unsigned)(a * 7 + b * 5 + c * 3 + d));
    put_hex((unsigned)(c * 1000 + e * 3));
    put_hex((unsigned)(d * 3 + f * 100000));
    put_hex((unsigned)(c * e));
    put_hex((unsigned)(a * c - b * d));
    return 0;
}
