/* long __fixed sums and differences of variables that live in the X and Y
 * memories, in both orders, wrapping as the host's unsigned arithmetic. */
#include "out.h"

#ifdef __GNUC__
typedef int LFX;
#define XMEM
#define YMEM
static LFX lfx_add(LFX a, LFX b) { return (LFX)((unsigned)a + (unsigned)b); }
static LFX lfx_sub(LFX a, LFX b) { return (LFX)((unsigned)a - (unsigned)b); }
#else
typedef long __fixed LFX;
#define XMEM __X
#define YMEM __Y
#define lfx_add(a, b) ((a) + (b))
#define lfx_sub(a, b) ((a) - (b))
#endif

static const int words[] = {0x20000000, 0x40000000, (int)0xC0000000, 0x7FFFFFFF, (int)0x80000000, 0x00012345};
#define N (sizeof words / sizeof words[0])

XMEM LFX x;
YMEM LFX y;
LFX r;

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++)
        for (m = 0; m < N; m++) {
            *(int *)&x = words[k];
            *(int *)&y = words[m];
            r = lfx_sub(y, x);
            put_hex((unsigned)*(int *)&r);
            r = lfx_sub(x, y);
            put_hex((unsigned)*(int *)&r);
            r = lfx_add(y, x);
            put_hex((unsigned)*(int *)&r);
        }
    return 0;
}
