/* Constants that a narrower type cannot hold, converted to it and widened
 * again: assigned to narrow locals and then read as int, cast and stored,
 * added to, compared, shifted, passed and returned, and folded into
 * expressions.  The narrow value is the constant reduced to the type (its
 * low bits, zero-extended for unsigned char and unsigned short,
 * sign-extended for signed char and short), whichever pass places the
 * constant in the register.  A long long constant narrowed where it is read
 * gives its low word on both byte orders.  Each line is one case. */
#include "out.h"

unsigned int g1, g2, g3, g4, g5;
long g6;
int s1, s2, s3, s4;
int z = 0;

unsigned short ret_us(void) { return -14; }
signed char ret_sc(void) { return 200; }
short ret_ss(void) { return 70000; }
unsigned char ret_uc(void) { return -1; }
unsigned int widen_us(unsigned short v) { return v; }
int widen_sc(signed char v) { return v; }
unsigned long long wide(void) { return 0x1234567890ABCDEFULL; }
unsigned take(unsigned v) { return v; }

/* the report's cases, each result stored to a global */
void stores(void)
{
    unsigned short p;
    unsigned char q;
    p = -14;
    g1 = p;
    g2 = (unsigned short)-14;
    q = -1;
    g3 = q;
    g4 = (unsigned char)-14;
    p = -1;
    g5 = p + 1u;
    g6 = (unsigned short)-1;
}

/* the signed narrow types, from values above their range */
void signed_stores(void)
{
    signed char c;
    short s;
    c = 200;
    s1 = c;
    s2 = (short)70000;
    s = 40000;
    s3 = s;
    s4 = (signed char)-129;
}

int main(void)
{
    unsigned short p, p2;
    unsigned char q;
    signed char c;
    short s;
    int i;
    int sum;

    stores();
    put_hex(g1);
    put_hex(g2);
    put_hex(g3);
    put_hex(g4);
    put_hex(g5);
    put_hex((unsigned int)g6);
    signed_stores();
    put_hex(s1);
    put_hex(s2);
    put_hex(s3);
    put_hex(s4);

    /* locals read back in expressions */
    p = -2;
    put_hex(p);
    put_hex(p + 1);
    put_hex(p >> 4);
    put_hex(p == 65534);
    put_hex(p > 0x8000);
    put_hex(p * 2);
    put_hex(p / 2);
    q = -3;
    put_hex(q);
    put_hex(q + 3);
    put_hex(q >> 1);
    put_hex(q == 253);
    c = 255;
    put_hex(c);
    put_hex(c + 1);
    put_hex(c >> 1);
    put_hex(c < 0);
    s = 65535;
    put_hex(s);
    put_hex(s + 1);
    put_hex(s >> 1);
    s = 0x12345;
    put_hex(s);

    /* the same value through a copy and an operation */
    p = -1;
    p2 = p;
    put_hex(p2 + 1u);
    p = 0x1FFFF;
    put_hex(p);
    p = 65536 + 5;
    put_hex(p);
    q = 256 + 7;
    put_hex(q);
    q = 0x80 | 0x100;
    put_hex(q);

    /* folded into larger expressions */
    put_hex((unsigned short)-14 + 0);
    put_hex((unsigned char)-1 + (unsigned char)-1);
    put_hex((unsigned short)0x12345 >> 4);
    put_hex((signed char)200 + 0);
    put_hex((short)70000 + 0);
    put_hex((signed char)0x80 == -128);
    put_hex((unsigned short)(z - 14));
    put_hex((unsigned char)(z - 1) + 1);
    put_hex((unsigned short)(0 - 14 + z));

    /* returned and passed */
    put_hex(ret_us());
    put_hex(ret_sc());
    put_hex(ret_ss());
    put_hex(ret_uc());
    put_hex(widen_us(-14));
    put_hex(widen_sc(200));

    /* a long long constant narrowed where it is read: its low word */
    {
        unsigned long long w = 0x1234567890ABCDEFULL;
        long long n = -5000000000LL;
        put_hex((unsigned)w >> 4);
        put_hex((unsigned)w + (unsigned)n);
        put_hex((unsigned short)w);
        put_hex(take((unsigned)wide() >> 4));
        put_hex(take((int)n * 3) + take((unsigned)wide() >> 4));
    }

    /* in a loop: the value the register holds across iterations */
    sum = 0;
    p = -4;
    for (i = 0; i < 3; i++) {
        sum += p;
        p = p + 1;
    }
    put_hex(sum);
    q = -1;
    sum = 0;
    for (i = 0; i < 2; i++)
        sum += q++;
    put_hex(sum);
    put_hex(q);
    return 0;
}
