/* long __accum values: sums with long __fixed operands, negation, the
 * conversion to int, and comparisons. */
#include "out.h"

#ifdef __GNUC__
typedef long long LACC;
typedef int LFX;
static LACC wrap40(LACC v) { return (LACC)((unsigned long long)v << 24) >> 24; }
static LACC lacc_add_lfx(LACC a, LFX f) { return wrap40(a + f); }
static LACC lacc_neg(LACC a) { return wrap40(-a); }
static int lacc_to_int(LACC a) { return (int)(a < 0 ? -((-a) >> 31) : a >> 31); }
#else
typedef long __accum LACC;
typedef long __fixed LFX;
#define lacc_add_lfx(a, f) ((a) + (f))
#define lacc_neg(a) (-(a))
#define lacc_to_int(a) ((int)(a))
#endif

static const int highs[] = {0, 0, -1, 0x7F, -128, -1, 3, -4};
static const unsigned lows[] = {0x40000000u, 0x80000000u, 0x80000000u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x12345678u, 0x0000FFFFu};
#define N (sizeof highs / sizeof highs[0])

LACC a, r;
LFX f;
int i;

/* the words of a long __accum in memory order: high word first on a
 * big-endian target */
#include "lwords.h"

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++) {
        set(&a, highs[k], lows[k]);
        r = lacc_neg(a);
        put(&r);
        i = lacc_to_int(a);
        put_hex((unsigned)i);
        for (m = 0; m < N; m++) {
            *(int *)&f = (int)lows[m];
            r = lacc_add_lfx(a, f);
            put(&r);
        }
    }
    return 0;
}
