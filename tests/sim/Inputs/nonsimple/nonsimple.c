/* Loops with IF structures in their body cut by the preload count: an IF
 * region kept whole in one loop, regions and statements split apart, a
 * dependence back from a later statement that keeps the pieces together, a
 * scalar set in one piece and read in the next, and a trip of 3 left
 * whole. */
#include "check.h"
#include "out.h"

double a[200], b[200], c[200], d[200], e[200], f[200], g[200], h[200];
float p[200], q[200];

DEFINE_CHECK(check, 8.0)

static void fill(int s)
{
    int i;
    for (i = 0; i < 200; i++) {
        a[i] = i + 0.5 + s;
        b[i] = 2 * i - 1.25;
        c[i] = s - i;
        d[i] = i * 0.75;
        e[i] = (i % 7) - 3;
        f[i] = 0;
        g[i] = 0;
        h[i] = 0;
        p[i] = (float)(i % 5);
        q[i] = 0;
    }
}

static void regions(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        f[i] = a[i] + b[i] * c[i];
        g[i] = c[i] - d[i];
        if (e[i] > 0.0)
            h[i] = a[i] * d[i] + e[i];
        else
            h[i] = b[i] - e[i];
        q[i] = p[i] * 2.0f + (float)e[i];
        c[i] = a[i] + d[i];
    }
}

static void backward(int n)
{
    int i;
    for (i = 1; i < n; i++) {
        f[i] = a[i] + b[i] + g[i - 1];
        if (d[i] > 10.0)
            h[i] = f[i] * 2.0;
        g[i] = c[i] + d[i] + e[i];
    }
}

static void scalar(int n)
{
    int i;
    double t = 0;
    for (i = 0; i < n; i++) {
        t = a[i] * b[i] + c[i];
        if (t > 5.0)
            f[i] = t + d[i];
        g[i] = t - e[i] + a[i];
    }
    put_hex((unsigned)(int)t);
}

static void short_trip(void)
{
    int i;
    for (i = 0; i < 3; i++) {
        f[i] = a[i] + b[i];
        if (c[i] < 0.0)
            g[i] = d[i] * 3.0;
        h[i] = e[i] + a[i];
    }
}

int main(void)
{
    int s;
    for (s = 0; s < 2; s++) {
        fill(s);
        regions(150 + s);
        put_hex(check(f, 200));
        put_hex(check(g, 200));
        put_hex(check(h, 200));
        put_hex(check(c, 200));
        put_hex((unsigned)(int)(q[17] * 4.0f + q[33]));
        fill(s);
        backward(120 - s);
        put_hex(check(f, 200));
        put_hex(check(g, 200));
        put_hex(check(h, 200));
        fill(s);
        scalar(100);
        put_hex(check(f, 200));
        put_hex(check(g, 200));
        fill(s);
        short_trip();
        put_hex(check(f, 8));
        put_hex(check(g, 8));
        put_hex(check(h, 8));
    }
    return 0;
}
