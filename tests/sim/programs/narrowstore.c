/* Arithmetic on char and short values stored back into char and short
 * variables: sums, differences, products, bit operations, complements,
 * divisions and remainders, mixed with int operands and constants that do
 * not fit, shifts of unsigned chars, and masked tests of chars in ifs. */
#include "out.h"

/* Each round, main derives narrow operands from next(), overrides some on chosen rounds, and calls
   step(), which stores expressions into globals and folds each value read back into m. All 200
   results end in one printed hash, so the order of the folds is part of the expected output. */
unsigned char ua, ub, uc;
signed char sa, sb, sc;
unsigned short ha, hb, hc;
short qa, qb, qc;
int wide;
unsigned int seed = 777u;

static unsigned int next(void)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 7;
}

static unsigned int step(void)
{
    unsigned int m = 0;
    uc = ua + ub;
    m = m * 3u + uc;
    uc = ua * ub - 7;
    m = m * 3u + uc;
    uc = (ua & 0xF0) | (ub ^ 0x3C);
    m = m * 3u + uc;
    uc = ~ua;
    m = m * 3u + uc;
    /* Needs the wide that main set for this round, so it must come before the store of ua >> 2
       into wide. */
    uc = ua + wide;
    m = m * 3u + uc;
    uc = ua + 300;
    m = m * 3u + uc;
    if (ub != 0) {
        uc = ua / ub;
        m = m * 3u + uc;
        uc = ua % ub;
        m = m * 3u + uc;
    }
    sc = sa + sb;
    m = m * 3u + (unsigned char)sc;
    sc = sa * sb;
    m = m * 3u + (unsigned char)sc;
    if (sb != 0) {
        /* With sa = -128 and sb = -1 the division is done in int and gives 128; storing it in sc
           makes it -128, folded as 0x80. */
        sc = sa / sb;
        m = m * 3u + (unsigned char)sc;
        sc = sa % sb;
        m = m * 3u + (unsigned char)sc;
    }
    hc = ha - hb;
    m = m * 3u + hc;
    hc = ha * hb + 1;
    m = m * 3u + hc;
    qc = qa - qb * 3;
    m = m * 3u + (unsigned short)qc;
    qc = ~qa & qb;
    m = m * 3u + (unsigned short)qc;
    uc = ua >> 3;
    m = m * 3u + uc;
    hc = ha >> 5;
    m = m * 3u + hc;
    wide = ua >> 2;
    m = m * 3u + (unsigned int)wide;
    uc += ub;
    m = m * 3u + uc;
    sc -= sa;
    m = m * 3u + (unsigned char)sc;
    hc |= hb;
    m = m * 3u + hc;
    if ((ua & 0x81) == 0x80) m += 1;
    /* True for sa = -17: 0xEF | 0x10 sets every bit of the byte, which sign-extends to -1. */
    if ((sa | 0x10) == -1) m += 2;
    if ((sb ^ 0x7F) != 5) m += 4;
    if ((qa & 0x7FFF) == 0x1234) m += 8;
    if ((ua & 0x0F) == 0 && (ub | 1) != 1) m += 16;
    return m;
}

int main(void)
{
    unsigned int sum = 0;
    int i;
    for (i = 0; i < 200; ++i) {
        unsigned int r = next();
        ua = (unsigned char)r;
        ub = (unsigned char)(r >> 8);
        sa = (signed char)(r >> 4);
        sb = (signed char)(r >> 12);
        ha = (unsigned short)(r >> 3);
        hb = (unsigned short)(r >> 9);
        qa = (short)(i % 7 == 0 ? 0x1234 : (int)(r >> 2));
        qb = (short)(r >> 6);
        wide = (int)(r >> 5) - 1000;
        if (i % 5 == 0) { ua = 0x80; sa = -17; sb = 0x7A; }
        /* Comes after the multiple-of-5 case, so on rounds 0, 55, 110 and 165 these sa and sb win
           while ua stays 0x80. */
        if (i % 11 == 0) { sa = -128; sb = -1; }
        sum = sum * 31u + step();
    }
    put_hex(sum);
    return 0;
}
