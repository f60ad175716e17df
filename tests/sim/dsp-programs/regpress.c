/* More long __fixed values live around a loop than the DSP unit has
 * registers: chained sums and differences of eight values, each step
 * reading the one before, so that the values that find no register, and
 * the values of the steps, take registers from the others. */
#include "out.h"

#ifdef __GNUC__
typedef int LFX;
#define lfx_add(a, b) ((LFX)((unsigned)(a) + (unsigned)(b)))
#define lfx_sub(a, b) ((LFX)((unsigned)(a) - (unsigned)(b)))
#else
typedef long __fixed LFX;
#define lfx_add(a, b) ((a) + (b))
#define lfx_sub(a, b) ((a) - (b))
#endif

static const int words[] = {0x20000000, (int)0xC0000000, 0x7FFFFFFF, 0x00012345, (int)0x80000000, 0x0F0F0F0F,
                            (int)0xF0F0F0F1, 0x00000001};
#define N (sizeof words / sizeof words[0])

LFX v[N], r[N];

static void mix(unsigned n)
{
    LFX a = r[0], b = r[1], c = r[2], d = r[3], e = r[4], f = r[5], g = r[6], h = r[7];
    unsigned k;
    for (k = 0; k < n; k++) {
        a = lfx_add(a, v[k]);
        b = lfx_sub(b, v[k]);
        c = lfx_add(c, a);
        d = lfx_sub(d, b);
        e = lfx_add(e, c);
        f = lfx_sub(f, d);
        g = lfx_add(g, e);
        h = lfx_sub(h, f);
    }
    r[0] = a;
    r[1] = b;
    r[2] = c;
    r[3] = d;
    r[4] = e;
    r[5] = f;
    r[6] = g;
    r[7] = h;
}

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++) {
        *(int *)&v[k] = words[k];
        *(int *)&r[k] = words[N - 1 - k];
    }
    for (m = 1; m <= N; m++) {
        mix(m);
        for (k = 0; k < N; k++)
            put_hex((unsigned)*(int *)&r[k]);
    }
    return 0;
}
