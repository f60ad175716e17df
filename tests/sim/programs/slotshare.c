/* Values of several sizes that outnumber the registers, live across calls in
 * phases one after another: the values of one phase are dead when the next
 * one's are made, so their frame slots may be reused, while a value that
 * lives around a loop or through every phase must keep its own. */
#include "out.h"

static unsigned int calls;
static unsigned int step(unsigned int x) { calls++; return x * 2654435761u + calls; }
static double scale(double d) { calls++; return d * 0.5 + (double)calls; }
static long long wide(long long w) { calls++; return w * 3 - (long long)calls; }

unsigned int phases(unsigned int a)
{
    unsigned int keep = step(a); /* lives through every phase */
    unsigned int sum = 0;
    int i;
    {
        unsigned int w0 = step(a + 1), w1 = step(a + 2), w2 = step(a + 3), w3 = step(a + 4), w4 = step(a + 5),
                     w5 = step(a + 6), w6 = step(a + 7), w7 = step(a + 8), w8 = step(a + 9), w9 = step(a + 10);
        sum += step(w0 ^ w9) + step(w1 ^ w8) + step(w2 ^ w7) + step(w3 ^ w6) + step(w4 ^ w5);
        sum ^= w0 + w1 + w2 + w3 + w4 + w5 + w6 + w7 + w8 + w9;
    }
    {
        double d0 = scale((double)(a & 255)), d1 = scale(1.25), d2 = scale(2.5), d3 = scale(-3.75), d4 = scale(0.125),
               d5 = scale(9.0);
        sum += (unsigned int)(scale(d0 + d5) + scale(d1 - d4) + scale(d2 * d3));
        sum += (unsigned int)(d0 + d1 + d2 + d3 + d4 + d5 + 100.0);
    }
    {
        short s0 = (short)step(a), s1 = (short)step(a + 11), s2 = (short)step(a + 12), s3 = (short)step(a + 13);
        signed char c0 = (signed char)step(a + 14), c1 = (signed char)step(a + 15), c2 = (signed char)step(a + 16);
        long long l0 = wide((long long)a << 20), l1 = wide(-5), l2 = wide(1234567);
        /* each call counts, so the calls are made one declaration at a time:
         * within one expression their order is the compiler's choice */
        long long x0 = wide(l0 + l1), x1 = wide(l2);
        sum += (unsigned int)(x0 ^ x1);
        sum += (unsigned int)step((unsigned int)(s0 * s1 - s2 + s3));
        sum += (unsigned int)(c0 * c1 + c2) + (unsigned int)(l0 >> 7) + (unsigned int)(l1 ^ l2);
        sum += (unsigned int)(s0 + s1 + s2 + s3);
    }
    for (i = 0; i < 4; i++) {
        /* carried around the loop: defined before, used after each call */
        unsigned int inside = step(sum + (unsigned int)i);
        float f = (float)(inside & 1023) * 0.25f;
        sum += inside ^ step(keep) ^ (unsigned int)f;
        keep = step(keep ^ inside);
    }
    return sum ^ keep;
}

int main(void)
{
    put_hex(phases(7u));
    put_hex(phases(0x12345u));
    put_hex(calls);
    return 0;
}
