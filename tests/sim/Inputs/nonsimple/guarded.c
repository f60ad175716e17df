/* Loops whose whole body stands behind one test, cut by the preload count:
 * every loop of the split tests again, at constant and variable trips and
 * with an IF inside the guarded statements; and guarded loops that stay
 * whole: the body writes what the guard reads (in the same iteration and
 * in the next), the guard reads a volatile object, and a value flows back
 * from the later statement into the first. */
#include "check.h"
#include "out.h"

double a[200], b[200], c[200], d[200], e[200], f[200], g[200];
int m[200];
volatile int gate;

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
        m[i] = (i * 5 + s) % 3 - 1;
    }
}

static void guarded(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (m[i] > 0) {
            f[i] = a[i] * b[i] + a[i + 1];
            g[i] = c[i] * d[i] + c[i + 1] - b[i + 2];
        }
    }
}

static void guarded_fixed(void)
{
    int i;
    for (i = 0; i < 150; i++) {
        if (m[i] != 0) {
            f[i] = a[i] - b[i] * d[i];
            if (e[i] > 0.0)
                g[i] = c[i] * e[i] + d[i + 1];
            else
                g[i] = c[i] - e[i];
            c[i] = a[i + 2] + b[i + 1] * d[i];
        }
    }
}

/* the last statement writes the element the guard reads */
static void writes_guard(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (m[i] > 0) {
            f[i] = a[i] * b[i] + a[i + 1];
            m[i] = (int)(c[i] * d[i] + c[i + 1] - b[i + 2]);
        }
    }
}

/* ... and the one the next iteration's guard reads */
static void writes_next_guard(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (m[i] >= 0) {
            f[i] = a[i] * b[i] + a[i + 1];
            m[i + 1] = m[i + 1] + (int)(c[i] * d[i] + c[i + 1] - b[i + 2]) % 3;
        }
    }
}

static void volatile_guard(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (gate > i) {
            f[i] = a[i] * b[i] + a[i + 1];
            g[i] = c[i] * d[i] + c[i + 1] - b[i + 2];
        }
    }
}

static void backward(int n)
{
    int i;
    for (i = 1; i < n; i++) {
        if (m[i] < 1) {
            f[i] = a[i] + b[i] * d[i] + g[i - 1];
            g[i] = c[i] * d[i] + c[i + 1] - b[i + 2];
        }
    }
}

int main(void)
{
    int s;
    for (s = 0; s < 2; s++) {
        fill(s);
        guarded(150 + s);
        guarded(0);
        put_hex(check(f, 200));
        put_hex(check(g, 200));
        fill(s);
        guarded_fixed();
        put_hex(check(f, 200));
        put_hex(check(g, 200));
        put_hex(check(c, 200));
        fill(s);
        writes_guard(120 + s);
        put_hex(check(f, 200));
        put_hex((unsigned)(m[7] * 1000 + m[50] * 10 + m[101]));
        fill(s);
        writes_next_guard(130);
        put_hex(check(f, 200));
        put_hex((unsigned)(m[8] * 1000 + m[60] * 10 + m[129]));
        fill(s);
        gate = 90 + s;
        volatile_guard(100);
        put_hex(check(f, 200));
        put_hex(check(g, 200));
        fill(s);
        backward(140);
        put_hex(check(f, 200));
        put_hex(check(g, 200));
    }
    return 0;
}
