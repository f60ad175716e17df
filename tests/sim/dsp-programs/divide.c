/* Quotients of the four fixed-point types by their routines (wrapping, and
 * saturating under __sat; a zero divisor gives the limit of the dividend's
 * sign) and products of long __accum values, over a table of values with the
 * edges of each range.  The host computes the same bits with integer
 * arithmetic. */
#include "out.h"

#ifdef __GNUC__
typedef short FX;
typedef int LFX;
typedef short SFX;
typedef int SLFX;
typedef int ACC;
typedef long long LACC;
/* |a| * 2^frac / |b|, truncated toward zero, with the quotient's sign; a zero
 * divisor gives the given limit of a's sign */
static long long quot(long long a, long long b, int frac, long long max, long long min)
{
    unsigned __int128 n, q;
    int neg;
    if (b == 0)
        return a < 0 ? min : max;
    neg = (a < 0) != (b < 0);
    n = (unsigned __int128)(a < 0 ? -(__int128)a : a) << frac;
    q = n / (unsigned __int128)(b < 0 ? -(__int128)b : b);
    return (long long)(neg ? 0 - q : q);
}
static long long clamp(long long v, long long max) { return v > max ? max : v < -max - 1 ? -max - 1 : v; }
static ACC wrap24(long long v) { return (ACC)((unsigned)v << 8) >> 8; }
static LACC wrap40(long long v) { return (LACC)((unsigned long long)v << 24) >> 24; }
static FX fx_div(FX a, FX b) { return b ? (FX)quot(a, b, 15, 0, 0) : a < 0 ? -32768 : 32767; }
static SFX sfx_div(SFX a, SFX b) { return (SFX)clamp(quot(a, b, 15, 32767, -32768), 32767); }
static LFX lfx_div(LFX a, LFX b)
{
    return b ? (LFX)(unsigned)quot(a, b, 31, 0, 0) : a < 0 ? (int)0x80000000 : 0x7FFFFFFF;
}
static SLFX slfx_div(SLFX a, SLFX b) { return (SLFX)clamp(quot(a, b, 31, 0x7FFFFFFF, -0x80000000LL), 0x7FFFFFFF); }
static ACC acc_div(ACC a, ACC b) { return b ? wrap24(quot(a, b, 15, 0, 0)) : a < 0 ? -0x800000 : 0x7FFFFF; }
static LACC lacc_div(LACC a, LACC b)
{
    return b ? wrap40(quot(a, b, 31, 0, 0)) : a < 0 ? -0x8000000000LL : 0x7FFFFFFFFFLL;
}
static LACC lacc_mul(LACC a, LACC b) { return wrap40((long long)(((__int128)a * b) >> 31)); }
#else
typedef __fixed FX;
typedef long __fixed LFX;
typedef __sat __fixed SFX;
typedef __sat long __fixed SLFX;
typedef __accum ACC;
typedef long __accum LACC;
#define fx_div(a, b) ((a) / (b))
#define sfx_div(a, b) ((a) / (b))
#define lfx_div(a, b) ((a) / (b))
#define slfx_div(a, b) ((a) / (b))
#define acc_div(a, b) ((a) / (b))
#define lacc_div(a, b) ((a) / (b))
#define lacc_mul(a, b) ((a) * (b))
#endif

/* long __fixed words; the other types take parts of them */
static const int words[] = {0x20000000, 0x40000000, (int)0xC0000000, 0x7FFFFFFF, (int)0x80000000, 0x00012345,
                            (int)0xFFFF8000, 0x60000000, 0, (int)0xFFFFFFFF, 0x00010000};
#define N (sizeof words / sizeof words[0])
/* long __accum values as high (guard) and low words */
static const int highs[] = {0, 0x7F, -128, -1, 3, 0, 0, -1, 0x40};
static const unsigned lows[] = {0x80000000u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x12345678u, 0u, 1u, 0x80000000u, 0u};
#define M (sizeof highs / sizeof highs[0])

FX fa, fb, fr;
SFX ta, tb, tr;
LFX la, lb, lr;
SLFX sa, sb, sr;
ACC aa, ab, ar;
LACC xa, xb, xr;

#include "lwords.h"

int main(void)
{
    unsigned i, j;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++) {
            *(short *)&fa = (short)(words[i] >> 16);
            *(short *)&fb = (short)(words[j] >> 16);
            *(short *)&ta = (short)(words[i] >> 16);
            *(short *)&tb = (short)(words[j] >> 16);
            *(int *)&la = words[i];
            *(int *)&lb = words[j];
            *(int *)&sa = words[i];
            *(int *)&sb = words[j];
            *(int *)&aa = words[i] >> 8;
            *(int *)&ab = words[j] >> 12;
            fr = fx_div(fa, fb);
            put_hex((unsigned short)*(short *)&fr);
            tr = sfx_div(ta, tb);
            put_hex((unsigned short)*(short *)&tr);
            lr = lfx_div(la, lb);
            put_hex((unsigned)*(int *)&lr);
            sr = slfx_div(sa, sb);
            put_hex((unsigned)*(int *)&sr);
            ar = acc_div(aa, ab);
            put_hex((unsigned)*(int *)&ar);
        }
    for (i = 0; i < M; i++)
        for (j = 0; j < M; j++) {
            set(&xa, highs[i], lows[i]);
            set(&xb, highs[j], lows[j]);
            xr = lacc_div(xa, xb);
            put(&xr);
            xr = lacc_mul(xa, xb);
            put(&xr);
        }
    return 0;
}
