/* Accumulators that live across calls and around loops: running sums of
 * __fixed and long __fixed values kept in __accum and long __accum
 * variables while a function is called at every step, a sum handed back
 * as a result, and a value chosen in one of two blocks. */
#include "out.h"

#ifdef __GNUC__
typedef int ACC;
typedef long long LACC;
typedef short FX;
typedef int LFX;
static ACC wrap24(ACC v) { return (ACC)((unsigned)v << 8) >> 8; }
static LACC wrap40(LACC v) { return (LACC)((unsigned long long)v << 24) >> 24; }
#define acc_add_fx(a, f) wrap24((a) + (f))
#define acc_sub(a, b) wrap24((a) - (b))
#define lacc_add_lfx(a, f) wrap40((a) + (f))
#else
typedef __accum ACC;
typedef long __accum LACC;
typedef __fixed FX;
typedef long __fixed LFX;
#define acc_add_fx(a, f) ((a) + (f))
#define acc_sub(a, b) ((a) - (b))
#define lacc_add_lfx(a, f) ((a) + (f))
#endif

static const int words[] = {0x7FFF4000, 0x40000000, (int)0x80000000, 0x12345678, (int)0xC0010000, 0x7FFFFFFF,
                            (int)0x9ABCDEF0, 0x00018000};
#define N (sizeof words / sizeof words[0])

ACC zero, r;
LACC lzero, lr;
FX fx[N];
LFX lfx[N];
static int calls;

static void note(void) { calls++; }

#include "lwords.h"

/* the sum lives in a register over the loop and over the call */
static ACC sum(unsigned n)
{
    ACC s = zero;
    unsigned k;
    for (k = 0; k < n; k++) {
        s = acc_add_fx(s, fx[k]);
        note();
    }
    return s;
}

int main(void)
{
    unsigned k, m;
    LACC ls = lzero;
    ACC a, b;
    for (k = 0; k < N; k++) {
        *(short *)&fx[k] = (short)(words[k] >> 16);
        *(int *)&lfx[k] = words[k];
    }
    for (m = 1; m <= N; m++) {
        a = sum(m);
        put_hex((unsigned)*(int *)&a);
        /* two accumulators over a call, one of them chosen by a branch */
        b = acc_add_fx(a, fx[m - 1]);
        note();
        r = (m & 1) ? acc_sub(a, b) : b;
        put_hex((unsigned)*(int *)&r);
        ls = lacc_add_lfx(ls, lfx[m - 1]);
        note();
        lr = ls;
        put(&lr);
    }
    put_hex((unsigned)calls);
    return 0;
}
