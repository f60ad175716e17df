/* 64-bit quotients by multiples of 2^32: unsigned and signed dividends of
 * both signs, divisors 2^32, 3 * 2^32, 7 * 2^32, 2^31 * 2^32 and negative
 * multiples, exact and inexact, against the division by a variable. */
#include "out.h"

/* Divides a table of 64-bit values by constants written in the code and again by volatile
   variables meant to hold the same divisors. Five of the quotients are printed for every value,
   high word first, and any disagreement between the two ways sets a bit in a mask. That mask is
   printed last and becomes the exit status, so zero means full agreement. */
static void put64(unsigned long long v)
{
    put_hex((unsigned int)(v >> 32));
    put_hex((unsigned int)v);
}

/* Signed division truncates toward zero, so -1 gives 0 here, where a bare arithmetic right shift
   by 32 would give -1. */
long long sd1(long long x) { return x / 0x100000000LL; }
long long sd3(long long x) { return x / 0x300000000LL; }
long long sdm5(long long x) { return x / -0x500000000LL; }
long long sdm1(long long x) { return x / -0x100000000LL; }
unsigned long long ud1(unsigned long long x) { return x / 0x100000000ULL; }
unsigned long long ud7(unsigned long long x) { return x / 0x700000000ULL; }
unsigned long long udh(unsigned long long x) { return x / 0x8000000000000000ULL; }
unsigned long long udf(unsigned long long x) { return x / 0xfffffffe00000000ULL; }

/* Neighbours straddle a quotient step: 0x2ffffffff / 0x300000000 is 0, while 0x300000000 gives 1. */
static const long long sv[] = {
    0, 1, -1, 0x100000000LL, -0x100000000LL, 0x2ffffffffLL, 0x300000000LL, -0x300000000LL, -0x300000001LL,
    0x7fffffffffffffffLL, -0x7fffffffffffffffLL - 1, 0x123456789abcdefLL, -0x123456789abcdefLL,
    -0x500000000LL, 0x4ffffffffLL, -0x4ffffffffLL,
};

/* Volatile makes the divisor unknown at compile time, which keeps the reference division from
   being reduced like the constant one. */
volatile long long d_s1 = 0x100000000LL, d_s3 = 0x300000000LL, d_sm5 = -0x500000000LL, d_sm1 = -0x100000000LL;
volatile unsigned long long d_u1 = 0x100000000ULL, d_u7 = 0x700000000ULL, d_uh = 0x8000000000000000ULL,
                            d_uf = 0xfffffffe00000000ULL;

int main(void)
{
    unsigned int i, bad = 0;
    for (i = 0; i < sizeof sv / sizeof sv[0]; i++) {
        long long x = sv[i];
        unsigned long long u = (unsigned long long)x;
        put64((unsigned long long)sd1(x));
        put64((unsigned long long)sd3(x));
        put64((unsigned long long)sdm5(x));
        put64(ud7(u));
        put64(udh(u));
        if (sd1(x) != x / d_s1) bad |= 1;
        if (sd3(x) != x / d_s3) bad |= 2;
        if (sdm5(x) != x / d_sm5) bad |= 4;
        if (x != -0x7fffffffffffffffLL - 1 && sdm1(x) != x / d_sm1) bad |= 8;
        if (ud1(u) != u / d_u1) bad |= 16;
        if (ud7(u) != u / d_u7) bad |= 32;
        if (udh(u) != u / d_uh) bad |= 64;
        if (udf(u) != u / d_uf) bad |= 128;
    }
    put_hex(bad);
    return (int)bad;
}
