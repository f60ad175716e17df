/* Loops cut into several loops by distribution: conversions of int to
 * double split off (constant, variable and falling trips, a trip of 3 left
 * whole), a cut that a dependence from a later statement back to an earlier
 * one forbids, one that a forward dependence allows, a scalar carried
 * across a cut, one read after its loop (which keeps the loop whole), and
 * two rows of one array 32 kilobytes apart (a way of a 32-kilobyte
 * direct-mapped cache), with and without a dependence back across the
 * cut. */
#include "check.h"
#include "out.h"

double a[300], b[300], c[300];
int k[300], m[300];
double w[2][4096];

DEFINE_CHECK(check, 8.0)

static void fill(int s)
{
    int i;
    for (i = 0; i < 300; i++) {
        k[i] = i * 7 - s;
        m[i] = 3 * i + s;
        a[i] = i + 0.5;
        b[i] = 2 * i - 1.25;
        c[i] = s - i;
    }
    for (i = 0; i < 100; i++) {
        w[0][i] = i * 0.25 + s;
        w[1][i] = s - i * 0.5;
    }
}

static void constant(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = (double)k[i] * 2.0;
        b[i] = a[i] + 1.0;
    }
}

static void variable(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = (double)k[i] + b[i];
        c[i] = a[i] * 0.5;
    }
}

static void falling(void)
{
    int i;
    for (i = 199; i >= 0; i--) {
        b[i] = (double)m[i] - c[i];
        a[i] = b[i] * 3.0;
    }
}

static void three(void)
{
    int i;
    for (i = 0; i < 3; i++) {
        a[i] = (double)k[i] * 4.0;
        b[i] = a[i] - 2.0;
    }
}

/* c[i] written by the second statement is read one iteration later by the
 * first: the two may not run as separate loops */
static void backward(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        a[i] = (double)k[i] + c[i - 1];
        c[i] = a[i] * 0.5 + (double)m[i];
    }
}

static void forward(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        a[i] = (double)k[i] * 2.0;
        c[i] = a[i - 1] + (double)m[i];
    }
}

static void scalar(void)
{
    int i;
    double t;
    for (i = 0; i < 100; i++) {
        t = a[i] * 2.0;
        b[i] = (double)k[i] + t;
    }
}

/* the scalar read after the loop, which must leave it with its last value */
static double scalar_after(int n)
{
    int i;
    double t = 0.5;
    for (i = 0; i < n; i++) {
        t = a[i] * 2.0;
        b[i] = (double)k[i] + t;
    }
    return t;
}

static void rows(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        w[0][i] = w[0][i] + 1.0;
        w[1][i] = w[1][i] * 2.0;
    }
}

static void rows_backward(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        w[0][i] = w[1][i - 1] + 1.0;
        w[1][i] = w[0][i] * 0.5;
    }
}

int main(void)
{
    static const int lengths[] = {0, 1, 3, 128, 129, 300};
    int s;
    fill(1);
    constant();
    put_hex(check(a, 300));
    put_hex(check(b, 300));
    for (s = 0; s < 6; s++) {
        fill(s);
        variable(lengths[s]);
        put_hex(check(a, 300));
        put_hex(check(c, 300));
    }
    fill(2);
    falling();
    put_hex(check(a, 300));
    put_hex(check(b, 300));
    three();
    put_hex(check(b, 300));
    fill(3);
    backward();
    put_hex(check(a, 300));
    put_hex(check(c, 300));
    fill(4);
    forward();
    put_hex(check(c, 300));
    fill(5);
    scalar();
    put_hex(check(b, 300));
    for (s = 0; s < 3; s++) {
        fill(s);
        put_hex((unsigned)(int)(scalar_after(lengths[s * 2 + 1]) * 4.0));
        put_hex(check(b, 300));
    }
    rows();
    put_hex(check(w[0], 100));
    put_hex(check(w[1], 100));
    rows_backward();
    put_hex(check(w[0], 100));
    put_hex(check(w[1], 100));
    return 0;
}
