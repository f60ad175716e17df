/* Shifts by every constant count from 0 to 31, left and right, signed and
 * unsigned, on int and on the narrow types that promote to it, with values
 * the compiler cannot fold (they come through a volatile array).  Each
 * family prints its own hash so that a wrong expansion names its family. */
#include "out.h"

volatile int vals[] = {0, 1, -1, 2, -2, 0x55aa33cc, -0x55aa33cc, 0x7fffffff, (-0x7fffffff - 1), 12345, -31, 0x00010000};
#define N (int)(sizeof vals / sizeof vals[0])

static unsigned int mix(unsigned int h, unsigned int v) { return (h ^ v) * 16777619u + (h >> 11); }

#define EACH(F) F(0) F(1) F(2) F(3) F(4) F(5) F(6) F(7) F(8) F(9) F(10) F(11) F(12) F(13) F(14) F(15) \
    F(16) F(17) F(18) F(19) F(20) F(21) F(22) F(23) F(24) F(25) F(26) F(27) F(28) F(29) F(30) F(31)

static unsigned int unsigned_left(unsigned int h, unsigned int u)
{
#define F(k) h = mix(h, u << k);
    EACH(F)
#undef F
    return h;
}

static unsigned int unsigned_right(unsigned int h, unsigned int u)
{
#define F(k) h = mix(h, u >> k);
    EACH(F)
#undef F
    return h;
}

/* p is non-negative and below 2^15: its left shifts up to 15 stay defined */
static unsigned int signed_left(unsigned int h, int p)
{
#define F(k) if (k < 16) h = mix(h, (unsigned int)(p << k));
    EACH(F)
#undef F
    return h;
}

static unsigned int signed_right(unsigned int h, int a)
{
#define F(k) h = mix(h, (unsigned int)(a >> k));
    EACH(F)
#undef F
    return h;
}

/* right shifts of the narrow types, promoted to int first */
#define RIGHT_OF(name, T)                                \
    static unsigned int name(unsigned int h, T v)        \
    {                                                    \
        EACH(F)                                          \
        return h;                                        \
    }
#define F(k) h = mix(h, (unsigned int)(v >> k));
RIGHT_OF(right_schar, signed char)
RIGHT_OF(right_uchar, unsigned char)
RIGHT_OF(right_short, short)
RIGHT_OF(right_ushort, unsigned short)
#undef F

/* narrow results of shifts, stored back into their own type */
static unsigned int stored_char(unsigned int h, signed char c, unsigned char uc)
{
    signed char c2;
    unsigned char uc2;
#define F(k) c2 = c; uc2 = uc; c2 = (signed char)(c2 << (k & 7)); uc2 <<= (k & 7); \
    h = mix(h, (unsigned int)c2); h = mix(h, uc2);
    EACH(F)
#undef F
    return h;
}

static unsigned int stored_short(unsigned int h, unsigned short us)
{
    unsigned short us2;
#define F(k) us2 = us; us2 <<= k; us2 >>= (k & 3) + 1; h = mix(h, us2);
    EACH(F)
#undef F
    return h;
}

int main(void)
{
    unsigned int ul = 2166136261u, ur = ul, sl = ul, sr = ul, nr = ul, nc = ul;
    int i;
    for (i = 0; i < N; i++) {
        int a = vals[i];
        ul = unsigned_left(ul, (unsigned int)a);
        ur = unsigned_right(ur, (unsigned int)a);
        sl = signed_left(sl, a & 0x7fff);
        sr = signed_right(sr, a);
        nr = right_schar(nr, (signed char)a);
        nr = right_uchar(nr, (unsigned char)a);
        nr = right_short(nr, (short)a);
        nr = right_ushort(nr, (unsigned short)a);
        nc = stored_char(nc, (signed char)a, (unsigned char)a);
        nc = stored_short(nc, (unsigned short)a);
    }
    put_str("unsigned left\n");
    put_hex(ul);
    put_str("unsigned right\n");
    put_hex(ur);
    put_str("signed left\n");
    put_hex(sl);
    put_str("signed right\n");
    put_hex(sr);
    put_str("narrow right\n");
    put_hex(nr);
    put_str("narrow stored\n");
    put_hex(nc);
    return 0;
}
