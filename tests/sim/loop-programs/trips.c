/* Single loops by trip: constant trips 4, 10 and 100 and one known only at
 * run time (zero included), sum, maximum and minimum reductions, a loop
 * unrolled by hand (i += 4), loops counting down and stepping by -2, and
 * a loop of several running sums (a double and an array element among
 * them) whose trip leaves a remainder when it is unrolled, and loops over
 * a single-precision array by unit steps from 0 and from 3, of odd trips;
 * loops of several blocks stepping by 3 up, by 5 down and by 3 over an
 * unsigned variable, of trips 10 and 13, the control variable read after
 * them, and one of a trip known only at run time. */
#include "out.h"

int a[100];

static int sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += a[i];
    return s;
}

static int maximum(void)
{
    int i, v = a[0];
    for (i = 1; i < 100; i++)
        if (a[i] > v)
            v = a[i];
    return v;
}

static int minimum(void)
{
    int i, v = a[0];
    for (i = 1; i < 100; i++)
        v = a[i] < v ? a[i] : v;
    return v;
}

static int four(void)
{
    int i, s = 1;
    for (i = 0; i < 4; i++)
        s = s * 3 + a[i];
    return s;
}

static int ten(void)
{
    int i, s = 0;
    for (i = 0; i < 10; i++)
        s ^= a[i] << i;
    return s;
}

static int unrolled(int n)
{
    int i, s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (i = 0; i + 3 < n; i += 4) {
        s0 += a[i];
        s1 += a[i + 1];
        s2 += a[i + 2];
        s3 += a[i + 3];
    }
    for (; i < n; i++)
        s0 += a[i];
    return s0 + 2 * s1 + 3 * s2 + 4 * s3;
}

static int down(void)
{
    int i, s = 0;
    for (i = 10; i > 0; i -= 2)
        s = s * 10 + a[i];
    return s;
}

static int accumulate(void)
{
    int i, s = 5, t = 0, e[3];
    double f = 0.25;
    e[0] = e[1] = e[2] = 3;
    for (i = 0; i < 98; i++) {
        s += a[i];
        t = t - a[i] * 3 + 1;
        f = f + a[i] * 0.5;
        e[1] += a[i] ^ i;
    }
    return s + t * 3 + (int)(f * 4) + e[1] * 7 + e[0] + i;
}

float f[40];

static int pairs(int k)
{
    int i;
    float s = 0.5f;
    for (i = 0; i < 37; i++)
        f[i] = f[i] * 0.5f + (float)(k + i);
    for (i = 3; i < 40; i++)
        s = s + f[i];
    return (int)(s * 8.0f) + i;
}

static int branchy(int n)
{
    int i, t = 0;
    unsigned u, w = 1u;
    for (i = 1; i < 30; i += 3) {
        if (a[i] > 0)
            t += a[i];
        else
            t -= i;
    }
    t = t * 7 + i;
    for (i = 50; i > 3; i -= 5) {
        if (a[i] < 2)
            t ^= i << 3;
        else
            t += a[i + 1];
    }
    t = t * 5 + i;
    for (u = 2u; u < 40u; u += 3u) {
        if (a[u] & 1)
            w = w * 3u + u;
        else
            w += a[u + 1];
    }
    t += (int)(w + u);
    for (i = 0; i < n; i++) {
        if (a[i] < 0)
            t++;
        else
            t += 2;
    }
    return t + i;
}

int main(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = (i * 37) % 23 - 11;
    put_hex((unsigned)sum(100));
    put_hex((unsigned)sum(57));
    put_hex((unsigned)sum(0));
    put_hex((unsigned)sum(-3));
    put_hex((unsigned)maximum());
    put_hex((unsigned)minimum());
    put_hex((unsigned)four());
    put_hex((unsigned)ten());
    put_hex((unsigned)unrolled(100));
    put_hex((unsigned)unrolled(7));
    put_hex((unsigned)down());
    put_hex((unsigned)accumulate());
    put_hex((unsigned)pairs(3));
    put_hex((unsigned)pairs(-7));
    put_hex((unsigned)branchy(9));
    put_hex((unsigned)branchy(0));
    return 0;
}
