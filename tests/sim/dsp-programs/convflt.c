/* Conversions of the four fixed-point types to and from float and double by
 * their routines: exact or nearest one way, toward zero and clamped to the
 * type's range the other (a NaN to the smallest value), with the edges of
 * each range.  The host computes
 * the same bits with integer and floating arithmetic. */
#include "out.h"

#ifdef __GNUC__
/* Converts raw fixed-point patterns to float and double, then floating values back to all four
   fixed-point types, printing bits throughout. The globals f and d carry the floating values:
   put_f, put_d and the second half of main read whatever was last stored there. Under GCC,
   integers with 15 or 31 fraction bits stand in for the types, and from does the clamping. */
typedef short FX;
typedef int LFX;
typedef int ACC;
typedef long long LACC;
static long long from(double x, int frac, long long max)
{
    double v = x * (double)(1LL << frac);
    /* NaN is the only value unequal to itself. Both limits are tested before the cast, since
       converting an out-of-range double to long long is undefined. */
    if (v != v || v <= (double)(-max - 1))
        return -max - 1;
    /* The cast truncates toward zero. With 15 fraction bits, -0.25 becomes -8192, while 3.75
       scales to 122880 and is clamped to 32767. */
    return v >= (double)max ? max : (long long)v;
}
/* Rounding happens in the conversion of n; dividing by a power of two is then exact. Thus
   0x7FFFFFFF with 31 fraction bits becomes 1.0f. */
#define to_f(n, frac) ((float)(n) / (float)(1LL << (frac)))
#define to_d(n, frac) ((double)(n) / (double)(1LL << (frac)))
#define fx_s(a) to_f(a, 15)
#define lfx_s(a) to_f(a, 31)
#define acc_s(a) to_f(a, 15)
#define lacc_s(a) to_f(a, 31)
#define fx_w(a) to_d(a, 15)
#define lfx_w(a) to_d(a, 31)
#define acc_w(a) to_d(a, 15)
#define lacc_w(a) to_d(a, 31)
#define s_fx(x) ((FX)from(x, 15, 0x7FFF))
#define s_lfx(x) ((LFX)from(x, 31, 0x7FFFFFFF))
#define s_acc(x) ((ACC)from(x, 15, 0x7FFFFF))
#define s_lacc(x) ((LACC)from(x, 31, 0x7FFFFFFFFFLL))
#else
typedef __fixed FX;
typedef long __fixed LFX;
typedef __accum ACC;
typedef long __accum LACC;
#define fx_s(a) ((float)(a))
#define lfx_s(a) ((float)(a))
#define acc_s(a) ((float)(a))
#define lacc_s(a) ((float)(a))
#define fx_w(a) ((double)(a))
#define lfx_w(a) ((double)(a))
#define acc_w(a) ((double)(a))
#define lacc_w(a) ((double)(a))
#define s_fx(x) ((FX)(x))
#define s_lfx(x) ((LFX)(x))
#define s_acc(x) ((ACC)(x))
#define s_lacc(x) ((LACC)(x))
#endif

static const int words[] = {0x20000000, 0x7FFFFFFF, (int)0x80000000, 0x00012345, (int)0xFFFF8001, 0, -1, 0x00FFFFFF};
#define N (sizeof words / sizeof words[0])
static const int highs[] = {0, 0x7F, -128, -1, 3, 0};
static const unsigned lows[] = {0x80000000u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x12345678u, 0u};
#define M (sizeof highs / sizeof highs[0])
/* The __fixed types span -1 up to but not including 1, the __accum types -256 to 256 likewise, so
   3.75 clamps only in the former and -300.5 in both. */
static const double values[] = {0.5, -0.25, 0.999999, -1.0, 1.0, 3.75, -300.5, 255.99999, 1e-12, -1e-12,
                                1e30, -1e30, 0.0, 0.123456789, -0.987654321};
#define V (sizeof values / sizeof values[0])

FX fa;
LFX la;
ACC aa;
LACC xa;
float f;
double d, big = 1e300;

#include "lwords.h"
static void put_f(void) { put_hex(*(unsigned *)&f); }
static void put_d(void)
{
    /* Prints the half with the sign and exponent first, whichever byte order the machine has. */
    unsigned *w = (unsigned *)&d;
    put_hex(w[big_endian() ? 0 : 1]);
    put_hex(w[big_endian() ? 1 : 0]);
}

/* the values, then an infinity of each sign and a NaN */
static void pick(unsigned i)
{
    if (i < V)
        d = values[i];
    else if (i == V)
        d = big * big;
    else if (i == V + 1)
        d = -big * big;
    else {
        /* Infinity minus infinity yields a NaN; this branch is reached with i equal to V + 2, the
           last index main uses. */
        d = big * big;
        d = d - d;
    }
}

int main(void)
{
    unsigned i;
    for (i = 0; i < N; i++) {
        *(short *)&fa = (short)(words[i] >> 16);
        *(int *)&la = words[i];
        *(int *)&aa = words[i] >> 8;
        f = fx_s(fa);
        put_f();
        f = lfx_s(la);
        put_f();
        f = acc_s(aa);
        put_f();
        d = fx_w(fa);
        put_d();
        d = lfx_w(la);
        put_d();
        d = acc_w(aa);
        put_d();
    }
    for (i = 0; i < M; i++) {
        set(&xa, highs[i], lows[i]);
        f = lacc_s(xa);
        put_f();
        d = lacc_w(xa);
        put_d();
    }
    for (i = 0; i < V + 3; i++) {
        pick(i);
        /* Narrowing first makes a separate set of inputs: a float keeps 24 significant bits, so
           0.123456789 gives different long __fixed bits here than from d below. */
        f = (float)d;
        fa = s_fx(f);
        put_hex((unsigned short)*(short *)&fa);
        la = s_lfx(f);
        put_hex((unsigned)*(int *)&la);
        aa = s_acc(f);
        put_hex((unsigned)*(int *)&aa);
        xa = s_lacc(f);
        put(&xa);
        fa = s_fx(d);
        put_hex((unsigned short)*(short *)&fa);
        la = s_lfx(d);
        put_hex((unsigned)*(int *)&la);
        aa = s_acc(d);
        put_hex((unsigned)*(int *)&aa);
        xa = s_lacc(d);
        put(&xa);
    }
    return 0;
}
