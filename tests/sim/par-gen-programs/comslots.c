/* Values handed over through the fixed-address areas: nine reductions of
 * one loop, of four types, more than the processors' slots hold on 4
 * processors (the rest go through the result arrays); read-only globals,
 * parameters and locals, and arrays read and written through the
 * addresses the serial function leaves there; a loop over fewer
 * iterations than processors. */
#include "out.h"

int a[300], o[300];
static int st[300];
int n = 297, few = 3, k = 5;
int s0, s1, s2, s3, m0, m1;
double d0, d1;
unsigned u0;

static void sums(int count)
{
    int i;
    s0 = 1;
    s1 = 2;
    s2 = 3;
    s3 = 1;
    m0 = -1000;
    m1 = 1000;
    d0 = 0.5;
    d1 = 0.25;
    u0 = 7u;
    for (i = 0; i < count; i++) {
        s0 += a[i];
        s1 += a[i] * 3;
        s2 -= a[i] & 7;
        s3 *= 1 + (a[i] == 9);
        if (a[i] > m0)
            m0 = a[i];
        if (a[i] < m1)
            m1 = a[i];
        d0 += a[i] * 0.5;
        d1 += a[i] * 0.125;
        u0 += (unsigned)a[i] * 3u;
    }
}

static int scale(int f, int g)
{
    int i, t = 0, h = f * g - 1;
    for (i = 0; i < n; i++)
        o[i] = a[i] * k + f - h;
    for (i = 0; i < n; i++)
        st[i] = o[i] ^ g;
    for (i = 0; i < n; i++)
        t += st[i] + h;
    return t;
}

static unsigned show(void)
{
    unsigned h = (unsigned)s0 * 31u + (unsigned)s1;
    h = h * 31u + (unsigned)s2;
    h = h * 31u + (unsigned)s3;
    h = h * 31u + (unsigned)m0;
    h = h * 31u + (unsigned)m1;
    h = h * 31u + (unsigned)(int)(d0 * 8.0);
    h = h * 31u + (unsigned)(int)(d1 * 8.0);
    return h * 31u + u0;
}

int main(void)
{
    int i;
    unsigned h = 0;
    for (i = 0; i < 300; i++)
        a[i] = (i * 37) % 101 - 50;
    sums(n);
    put_hex(show());
    sums(few);
    put_hex(show());
    put_hex((unsigned)scale(3, 4));
    for (i = 0; i < 300; i++)
        h = h * 31u + (unsigned)o[i] + (unsigned)st[i];
    put_hex(h);
    return 0;
}
