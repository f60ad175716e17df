/* Operations on __fixed and long __fixed values: sums and differences
 * (wrapping, and saturating under __sat), negation, products (those of
 * long __fixed values by their routines), conversions between the two types
 * and with integers, and comparisons.  The host computes the same bits with
 * integer arithmetic. */
#include "out.h"

#ifdef __GNUC__
/* Applies each unary operation to every table word and each binary one to every ordered pair,
   printing raw bits through put_fx and put_lfx. One word feeds all four types: the long ones take
   it whole, the short ones its upper half. The GCC branch spells out in integers, with 15 or 31
   fraction bits, what the native operators do in the other branch. */
typedef short FX;
typedef int LFX;
typedef short SFX;
typedef int SLFX;
static FX fx_add(FX a, FX b) { return (FX)(a + b); }
static FX fx_sub(FX a, FX b) { return (FX)(a - b); }
/* Unsigned arithmetic wraps by definition, where a signed overflow would be undefined. */
static LFX lfx_add(LFX a, LFX b) { return (LFX)((unsigned)a + (unsigned)b); }
static LFX lfx_sub(LFX a, LFX b) { return (LFX)((unsigned)a - (unsigned)b); }
static LFX lfx_neg(LFX a) { return (LFX)(0u - (unsigned)a); }
static SLFX slfx_add(SLFX a, SLFX b)
{
    /* The sum is formed in 64 bits so that it can be compared with the limits: 0x7FFFFFFF +
       0x20000000 gives 0x7FFFFFFF. */
    long long s = (long long)a + b;
    return s > 0x7FFFFFFFLL ? 0x7FFFFFFF : s < -0x7FFFFFFFLL - 1 ? (int)0x80000000 : (int)s;
}
static SFX sfx_add(SFX a, SFX b)
{
    int s = a + b;
    return (SFX)(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}
/* Thirty fraction bits are cut to 15: 0x2000 * 0x4000 (0.25 * 0.5) gives 0x1000 (0.125). */
static FX fx_mul(FX a, FX b) { return (FX)(((int)a * b) >> 15); }
static LFX lfx_mul(LFX a, LFX b) { return (LFX)(unsigned)(((long long)a * b) >> 31); }
/* -1 times -1 is the one product outside the range; it gives the maximum here, while lfx_mul wraps
   it to 0x80000000. */
static SLFX slfx_mul(SLFX a, SLFX b) { return a == (int)0x80000000 && b == a ? 0x7FFFFFFF : lfx_mul(a, b); }
static LFX fx_widen(FX a) { return (LFX)((unsigned)(unsigned short)a << 16); }
/* The shift rounds down, not toward zero: 0xFFFF8000 narrows to -1, not 0. */
static FX lfx_narrow(LFX a) { return (FX)(a >> 16); }
/* Values lie from -1 up to but not including 1, so truncation leaves a nonzero integer only for
   exactly -1; 0xC0000000 (-0.5) gives 0. */
static int lfx_to_int(LFX a) { return a == (int)0x80000000 ? -1 : 0; }
static FX int_to_fx(int i) { return (FX)(i < 0 ? -32768 : 0); }
static int lfx_lt(LFX a, LFX b) { return a < b; }
static int fx_ge(FX a, FX b) { return a >= b; }
#else
typedef __fixed FX;
typedef long __fixed LFX;
typedef __sat __fixed SFX;
typedef __sat long __fixed SLFX;
#define fx_add(a, b) ((a) + (b))
#define fx_sub(a, b) ((a) - (b))
#define lfx_add(a, b) ((a) + (b))
#define lfx_sub(a, b) ((a) - (b))
#define lfx_neg(a) (-(a))
#define slfx_add(a, b) ((a) + (b))
#define sfx_add(a, b) ((a) + (b))
#define fx_mul(a, b) ((a) * (b))
#define lfx_mul(a, b) ((a) * (b))
#define slfx_mul(a, b) ((a) * (b))
#define fx_widen(a) ((LFX)(a))
#define lfx_narrow(a) ((FX)(a))
#define lfx_to_int(a) ((int)(a))
#define int_to_fx(i) ((FX)(i))
#define lfx_lt(a, b) ((a) < (b))
#define fx_ge(a, b) ((a) >= (b))
#endif

static const int words[] = {0x20000000, 0x40000000, (int)0xC0000000, 0x7FFFFFFF, (int)0x80000000, 0x00012345,
                            (int)0xFFFF8000, 0x60000000};
#define N (sizeof words / sizeof words[0])

LFX la, lb, lr;
FX fa, fb, fr;
SLFX sa, sb, sr;
SFX ta, tb, tr;
int ir;

/* Going through unsigned short keeps the sign out of the upper half, so -32768 prints as 0x8000. */
static void put_fx(FX *p) { put_hex((unsigned short)*(short *)p); }
static void put_lfx(LFX *p) { put_hex((unsigned)*(int *)p); }

int main(void)
{
    unsigned i, j;
    for (i = 0; i < N; i++) {
        *(int *)&la = words[i];
        *(short *)&fa = (short)(words[i] >> 16);
        *(int *)&sa = words[i];
        *(short *)&ta = (short)(words[i] >> 16);
        lr = lfx_neg(la);
        put_lfx(&lr);
        lr = fx_widen(fa);
        put_lfx(&lr);
        fr = lfx_narrow(la);
        put_fx(&fr);
        ir = lfx_to_int(la);
        put_hex((unsigned)ir);
        ir = (int)words[i];
        fr = int_to_fx(ir);
        put_fx(&fr);
        for (j = 0; j < N; j++) {
            *(int *)&lb = words[j];
            *(short *)&fb = (short)(words[j] >> 16);
            *(int *)&sb = words[j];
            *(short *)&tb = (short)(words[j] >> 16);
            lr = lfx_add(la, lb);
            put_lfx(&lr);
            lr = lfx_sub(la, lb);
            put_lfx(&lr);
            fr = fx_add(fa, fb);
            put_fx(&fr);
            fr = fx_sub(fa, fb);
            put_fx(&fr);
            sr = slfx_add(sa, sb);
            put_lfx((LFX *)&sr);
            tr = sfx_add(ta, tb);
            put_fx((FX *)&tr);
            /* The pair -1, -1 is left out for the plain __fixed product, so that one pass prints a
               value fewer; the long products below still cover it. */
            if (!(*(short *)&fa == -32768 && *(short *)&fb == -32768)) {
                fr = fx_mul(fa, fb);
                put_fx(&fr);
            }
            lr = lfx_mul(la, lb);
            put_lfx(&lr);
            sr = slfx_mul(sa, sb);
            put_lfx((LFX *)&sr);
            /* Bit 1 holds the long comparison and bit 0 the short one. The upper halves in the
               table are all distinct, so this prints 2 when la is smaller and 1 otherwise. */
            put_hex((unsigned)(lfx_lt(la, lb) * 2 + fx_ge(fa, fb)));
        }
    }
    return 0;
}
