/* Recurrences through the previous element with more operations beside
 * the chain: products of other arrays' elements summed into it, over
 * doubles and ints, with the trip odd and even, with a second statement
 * in the body, and read from a pointer.  A small body size keeps their
 * substituted copies to fewer than their registers allow unless the
 * operations are not counted. */
#include "out.h"

int x[96], a[96], b[96], y[96];
double d[64], e[64], f[64];
int k3 = 3;
volatile int sink;

static unsigned check(const int* v, int n)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < n; i++)
        h = h * 31u + (unsigned)v[i];
    return h;
}

/* every value a multiple of 1/64 below 64: exact in a float too */
static unsigned check_d(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 64; i++)
        h = h * 31u + (unsigned)(int)(d[i] * 64.0);
    return h;
}

static void fill(int k)
{
    int i;
    for (i = 0; i < 96; i++) {
        x[i] = (i * 5 + k) % 11 - 5;
        a[i] = (i * 3 + k) % 7 - 3;
        b[i] = (i * 7 + k) % 13 - 6;
        y[i] = i - k;
    }
    for (i = 0; i < 64; i++) {
        d[i] = (i % 8) * 0.25 + k;
        e[i] = (i % 4) * 0.5;
        f[i] = 0.125 * (i % 3);
    }
}

static void double_wide(int n)
{
    int i;
    for (i = 1; i < n; i++)
        d[i] = d[i - 1] * 0.5 + (e[i] * f[i] + e[i] * 2.0);
}

static void double_wide_beside(void)
{
    int i;
    for (i = 1; i < 63; i++) {
        f[i] = e[i] * 0.5;
        d[i] = d[i - 1] * 0.25 + (e[i] * f[i] - e[i]);
    }
}

static void double_through(double* p, const double* q, int n)
{
    int i;
    for (i = 1; i < n; i++)
        p[i] = p[i - 1] * 0.5 + (q[i] * q[i] + q[i] * 0.75);
}

static void int_wide(int n)
{
    int i;
    for (i = 1; i < n; i++)
        x[i] = x[i - 1] * k3 + (a[i] * b[i] - b[i]);
}

int main(void)
{
    int k;
    for (k = 0; k < 3; k++) {
        fill(k);
        double_wide(64);
        put_hex(check_d());
        fill(k);
        double_wide(18);
        put_hex(check_d());
        fill(k);
        double_wide_beside();
        put_hex(check_d());
        fill(k);
        double_through(d, e, 61);
        put_hex(check_d());
        fill(k);
        int_wide(96);
        put_hex(check(x, 96));
        fill(k);
        int_wide(29);
        put_hex(check(x, 96));
        put_hex(check(y, 96));
    }
    sink = x[5];
    return 0;
}
