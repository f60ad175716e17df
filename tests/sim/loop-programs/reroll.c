/* Loops unrolled by hand: four stores a round, copies of two statements
 * that read a mirrored index, a recurrence through the element just
 * written, a body that is not whole copies (four statements, step 3), one
 * of unknown trip, and sums into four scalars; and single statements that
 * add a round's terms to one scalar, left to right, grouped apart from it,
 * by subtractions, of doubles, and ones whose terms are out of order or
 * read the scalar; and sums into array elements. */
#include "out.h"

int a[128], b[128];

static unsigned check(const int *v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

static int kernels(int n)
{
    int i, s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (i = 0; i < 100; i += 4) {
        a[i] = i * 3;
        a[i + 1] = (i + 1) * 3;
        a[i + 2] = (i + 2) * 3;
        a[i + 3] = (i + 3) * 3;
    }
    for (i = 0; i <= 60; i += 2) {
        b[i] = a[i] * i;
        a[99 - i] = b[i];
        b[i + 1] = a[i + 1] * (i + 1);
        a[98 - i] = b[i + 1];
    }
    for (i = 1; i < 120; i += 2) {
        b[i] = b[i - 1] + 1;
        b[i + 1] = b[i] + 1;
    }
    for (i = 0; i < 99; i += 3) {
        b[i] = a[i] + 1;
        b[i + 1] = a[i + 1] + 1;
        b[i + 2] = a[i + 2] + 1;
        b[i + 3] = a[i + 3] + 1;
    }
    for (i = 0; i < n; i += 2) {
        a[i] = b[i] - 1;
        a[i + 1] = b[i + 1] - 1;
    }
    for (i = 0; i < 100; i += 4) {
        s0 += a[i];
        s1 += a[i + 1];
        s2 += a[i + 2];
        s3 += a[i + 3];
    }
    return s0 + 2 * s1 + 3 * s2 + 4 * s3 + i;
}

static double d[64];
static int acc[4];

/* an array element as the accumulator, at a subscript the loop leaves */
static void element_sums(int k)
{
    int i;
    for (i = 0; i < 100; i += 4)
        acc[k] = acc[k] + a[i] + a[i + 1] + a[i + 2] + a[i + 3];
    for (i = 0; i < 120; i += 2)
        acc[3] = acc[3] - b[i] * 5 - b[i + 1] * 5;
    for (i = 0; i < 60; i += 2)
        acc[i & 3] = acc[i & 3] + b[i] + b[i + 1];
}

static int sums(void)
{
    int i, s = 3, t = -7, u = 11, v = 2, w = 5, z = 1;
    unsigned q = 4000000000u;
    double e = 0.5, f = 0.25;
    for (i = 0; i < 64; i++)
        d[i] = (double)(i * 7 % 13) / 8.0 + 1e12 * (i & 1);
    for (i = 0; i < 100; i += 4)
        s = s + a[i] + a[i + 1] + a[i + 2] + a[i + 3];
    for (i = 0; i < 120; i += 2)
        t = t - b[i] - b[i + 1];
    for (i = 0; i < 96; i += 3)
        u = u + ((a[i] * 3 + a[i + 1] * 3) + a[i + 2] * 3);
    for (i = 0; i < 100; i += 4)
        v = v + (b[i] + (b[i + 1] + (b[i + 2] + b[i + 3])));
    for (i = 0; i < 64; i += 2)
        e = e + d[i] + d[i + 1];
    for (i = 0; i < 64; i += 2)
        f = f + (d[i] + d[i + 1]);
    for (i = 0; i < 100; i += 4)
        w = w + a[i] + a[i + 1] + a[i + 3] + a[i + 2] * 2;
    for (i = 0; i < 40; i += 2)
        z = z + a[i] + z;
    for (i = 0; i < 128; i += 2)
        q = q + (unsigned)b[i] * 9u + (unsigned)b[i + 1] * 9u;
    return s ^ (t << 3) ^ (u << 6) ^ (v << 9) ^ (w << 12) ^ (z << 15) ^ (int)q ^
           (int)(long long)e ^ ((int)(long long)f << 1);
}

int main(void)
{
    put_hex((unsigned)kernels(50));
    put_hex(check(a, 128));
    put_hex((unsigned)sums());
    element_sums(1);
    put_hex(check(acc, 4));
    put_hex(check(b, 128));
    return 0;
}
