/* Sums, differences and __accum products of two accumulators by their
 * routines, and the comparisons of long __accum values. */
#include "out.h"

#ifdef __GNUC__
/* Runs every ordered pair of table entries through addition, subtraction and multiplication as
   __accum, then addition, subtraction and comparison as long __accum, printing each result's bits.
   Under GCC the accumulators are plain integers cut back to 24 or 40 bits after each operation;
   elsewhere the same macro names stand for the native operators. */
typedef int ACC;
typedef long long LACC;
/* Shifting up by 8 drops what lies above bit 23, and the signed shift back copies bit 23 upwards:
   0x007FFFFF + 0x4000 = 0x00803FFF becomes 0xFF803FFF. */
static ACC wrap24(ACC v) { return (ACC)((unsigned)v << 8) >> 8; }
static LACC wrap40(LACC v) { return (LACC)((unsigned long long)v << 24) >> 24; }
#define acc_add(a, b) wrap24((a) + (b))
#define acc_sub(a, b) wrap24((a) - (b))
#define lacc_add(a, b) wrap40((a) + (b))
#define lacc_sub(a, b) wrap40((a) - (b))
/* Both operands carry 15 fraction bits, so the product carries 30 and loses 15: 0x4000 * 0x4000
   gives 0x2000. */
#define acc_mul(a, b) wrap24((ACC)(((long long)(a) * (b)) >> 15))
#else
typedef __accum ACC;
typedef long __accum LACC;
#define acc_add(a, b) ((a) + (b))
#define acc_sub(a, b) ((a) - (b))
#define lacc_add(a, b) ((a) + (b))
#define lacc_sub(a, b) ((a) - (b))
#define acc_mul(a, b) ((a) * (b))
#endif

static const int words[] = {0x00004000, 0x007FFFFF, (int)0xFF800000, (int)0xFFFFC000, 0x00012345};
static const int highs[] = {0, 0x7F, -128, -1, 3};
static const unsigned lows[] = {0x80000000u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x12345678u};
#define N (sizeof words / sizeof words[0])

ACC a, b, r;
LACC la, lb, lr;

#include "lwords.h"

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++)
        for (m = 0; m < N; m++) {
            *(int *)&a = words[k];
            *(int *)&b = words[m];
            r = acc_add(a, b);
            put_hex((unsigned)*(int *)&r);
            r = acc_sub(a, b);
            put_hex((unsigned)*(int *)&r);
            r = acc_mul(a, b);
            put_hex((unsigned)*(int *)&r);
            set(&la, highs[k], lows[k]);
            set(&lb, highs[m], lows[m]);
            lr = lacc_add(la, lb);
            put(&lr);
            lr = lacc_sub(la, lb);
            put(&lr);
            /* One bit per comparison: less gives 0x23, equal 0x1A, greater 0x2C. */
            put_hex((unsigned)((la < lb) | (la <= lb) << 1 | (la > lb) << 2 | (la >= lb) << 3 | (la == lb) << 4 |
                               (la != lb) << 5));
        }
    return 0;
}
