/* More long __fixed values live around a loop than the DSP unit has
 * registers, and more word counters and parameters than the general
 * registers hold besides: where a DSP value waits in a frame slot, the
 * general register that addresses the slot is taken from a counter that
 * global allocation put there, which waits in a slot of its own meanwhile. */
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
unsigned q[16];

static unsigned mix(unsigned n, unsigned p, unsigned s, unsigned t)
{
    LFX a = r[0], b = r[1], c = r[2], d = r[3], e = r[4], f = r[5], g = r[6], h = r[7];
    unsigned q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3], q4 = q[4], q5 = q[5], q6 = q[6], q7 = q[7];
    unsigned q8 = q[8], q9 = q[9], q10 = q[10], q11 = q[11], q12 = q[12], q13 = q[13], q14 = q[14], q15 = q[15];
    unsigned k;
    for (k = 0; k < n; k++) {
        a = lfx_add(a, v[k]);
        q0 += k; q1 ^= q0; q2 += q1; q3 ^= q2;
        b = lfx_sub(b, v[k]);
        q4 += q3; q5 ^= q4; q6 += q5; q7 ^= q6;
        c = lfx_add(c, a);
        q8 += q7; q9 ^= q8; q10 += q9; q11 ^= q10;
        d = lfx_sub(d, b);
        e = lfx_add(e, c);
        q12 += q11; q13 ^= q12; q14 += q13; q15 ^= q14;
        q0 += q15;
        f = lfx_sub(f, d);
        g = lfx_add(g, e);
        h = lfx_sub(h, f);
        q1 += q5 + q9;
        p += q3 ^ k; s ^= p + q7; t += s ^ q13;
    }
    r[0] = a; r[1] = b; r[2] = c; r[3] = d;
    r[4] = e; r[5] = f; r[6] = g; r[7] = h;
    q[0] = q0; q[1] = q1; q[2] = q2; q[3] = q3; q[4] = q4; q[5] = q5;
    q[6] = q6; q[7] = q7; q[8] = q8; q[9] = q9; q[10] = q10; q[11] = q11;
    q[12] = q12; q[13] = q13; q[14] = q14; q[15] = q15;
    return p ^ s ^ t;
}

int main(void)
{
    unsigned k, m;
    for (k = 0; k < N; k++) {
        *(int *)&v[k] = words[k];
        *(int *)&r[k] = words[N - 1 - k];
    }
    for (k = 0; k < 16; k++)
        q[k] = 0x1234567u * (k + 1);
    for (m = 1; m <= N; m++) {
        put_hex(mix(m, m * 3u, m ^ 0x55u, m + 0x1000u));
        for (k = 0; k < N; k++)
            put_hex((unsigned)*(int *)&r[k]);
        for (k = 0; k < 16; k++)
            put_hex(q[k]);
    }
    return 0;
}
