/* __accum values: sums with __fixed operands, negation, conversions to and
 * from int and long __fixed. */
#include "out.h"

#ifdef __GNUC__
/* Negates each table value, converts it to int, builds an accumulator from a small integer and
   adds every __fixed operand to it, printing the bits each time. The GCC branch models an __accum
   as an int with 15 fraction bits, sign-extended from bit 23. */
typedef int ACC;
typedef short FX;
static ACC acc_add_fx(ACC a, FX f) { return ((a + f) << 8) >> 8; }
static ACC acc_neg(ACC a) { return ((-a) << 8) >> 8; }
/* Negating around the shift truncates toward zero: 0xFFFFC000 (-0.5) gives 0, where a bare shift
   would give -1. */
static int acc_to_int(ACC a) { return a < 0 ? -((-a) >> 15) : a >> 15; }
/* Only the low nine bits of i survive, as a signed number: 2047 becomes -1, or 0xFFFF8000. */
static ACC int_to_acc(int i) { return (int)((unsigned)i << 23) >> 8; }
#else
typedef __accum ACC;
typedef __fixed FX;
#define acc_add_fx(a, f) ((a) + (f))
#define acc_neg(a) (-(a))
#define acc_to_int(a) ((int)(a))
#define int_to_acc(i) ((ACC)(i))
#endif

static const int words[] = {0x00004000, 0x00010000, (int)0xFFFF0000, 0x007FFFFF, (int)0xFF800000, (int)0xFFFFC000,
                            0x00012345, (int)0xFFFE8000};
#define N (sizeof words / sizeof words[0])

ACC a, r;
FX f;
int i;

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++) {
        *(int *)&a = words[k];
        r = acc_neg(a);
        put_hex((unsigned)*(int *)&r);
        i = acc_to_int(a);
        put_hex((unsigned)i);
        i = words[k] >> 12;
        r = int_to_acc(i);
        put_hex((unsigned)*(int *)&r);
        for (m = 0; m < N; m++) {
            *(short *)&f = (short)(words[m] >> 4);
            r = acc_add_fx(a, f);
            put_hex((unsigned)*(int *)&r);
        }
    }
    return 0;
}
