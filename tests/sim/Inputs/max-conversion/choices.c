/* Conditionals that choose between the two values they compare, or
 * between a value and its negation: in one way (a triangle), in two ways
 * to one variable (a diamond) and in two returns; of int, unsigned, long
 * long and unsigned long long, over sums and array elements, in loops;
 * and the ones that must stay: a volatile read, a float, a value that is
 * not one compared, a call in the test. */
#include "out.h"

int a[40];
int gmax;
volatile int vin;
float fl[8];

static int tri_max(int x, int v) { if (v > x) x = v; return x; }
static int tri_max_ge(int x, int v) { if (x <= v) x = v; return x; }
static int tri_min(int x, int v) { if (x > v) x = v; return x; }
static int tri_abs(int x) { if (x < 0) x = -x; return x; }
static int tri_abs_le(int x) { if (0 >= x) x = -x; return x; }
static int tri_else(int x, int v) { if (x < v) ; else x = v; return x; }
static int tri_neg(int x) { if (x > 0) x = -x; return x; }
static int tri_not(int x, int v) { if (!(v <= x)) x = v; return x; }

static int dia_min(int a1, int b1) { int x; if (a1 < b1) x = a1; else x = b1; return x; }
static int dia_max_swapped(int a1, int b1) { int x; if (a1 < b1) x = b1; else x = a1; return x; }
static int dia_abs(int v) { int y; if (v >= 0) y = v; else y = -v; return y; }
static int dia_sum(int p, int q) { int y; if (p + 3 > q * 2) y = p + 3; else y = q * 2; return y; }
static int dia_other(int p, int q, int r) { int y; if (p > q) y = p; else y = r; return y; }

static int ret_max(int p, int q) { if (p > q) return p; return q; }
static int ret_min(int p, int q) { if (p <= q) return p; return q; }
static int ret_abs(int v) { if (v < 0) return -v; return v; }

static unsigned u_max(unsigned x, unsigned v) { if (v > x) x = v; return x; }
static unsigned u_min(unsigned p, unsigned q) { if (p < q) return p; return q; }
static long long ll_max(long long x, long long v) { if (x < v) x = v; return x; }
static long long ll_abs(long long v) { if (v < 0) return -v; return v; }
static unsigned long long ull_min(unsigned long long p, unsigned long long q)
{
    unsigned long long x;
    if (p > q) x = q; else x = p;
    return x;
}

static int peek(int i) { return a[i & 31]; }

static int loop_extremes(int n)
{
    int i, m = -1000, l = 1000, s = 0;
    for (i = 0; i < n; i++) {
        if (a[i] > m)
            m = a[i];
        if (l > a[i] + 1)
            l = a[i] + 1;
        s += a[i] < 0 ? -a[i] : a[i];
    }
    return m * 65536 + (l & 0xFF) * 256 + (s & 0xFF);
}

/* the join of the triangle is the loop's header */
static int while_max(const int *p, int n)
{
    int m = -99;
    while (n-- > 0) {
        int v = *p++;
        if (v > m)
            m = v;
    }
    return m;
}

static void global_max(int n)
{
    int i;
    for (i = 0; i < n; i++)
        if (a[i] * 3 > gmax)
            gmax = a[i] * 3;
}

static int volatile_max(int n)
{
    int i, m = -5;
    for (i = 0; i < n; i++) {
        vin = a[i];
        if (vin > m)
            m = vin;
    }
    return m;
}

static int float_max(void)
{
    float m = fl[0];
    int i;
    for (i = 1; i < 8; i++)
        if (fl[i] > m)
            m = fl[i];
    return (int)(m * 4.0f);
}

static int call_in_test(int x, int i) { if (peek(i) > x) x = peek(i); return x; }

static const int pairs[][2] = {
    {3, 9}, {9, 3}, {-4, -4}, {0, -1}, {-7, 7}, {2147483647, -2147483647}, {-100000, 99999}, {5, 0},
};

int main(void)
{
    unsigned h = 0;
    int i;
    for (i = 0; i < 40; i++)
        a[i] = (i * 37) % 29 - 14;
    for (i = 0; i < 8; i++)
        fl[i] = (float)((i * 5) % 7) - 2.5f;
    for (i = 0; i < (int)(sizeof pairs / sizeof pairs[0]); i++) {
        const int p = pairs[i][0], q = pairs[i][1];
        put_hex((unsigned)tri_max(p, q));
        put_hex((unsigned)tri_max_ge(p, q));
        put_hex((unsigned)tri_min(p, q) ^ (unsigned)tri_else(q, p) << 5);
        put_hex((unsigned)tri_abs(p) ^ (unsigned)tri_abs_le(q) << 1);
        put_hex((unsigned)tri_not(p, q) ^ (unsigned)tri_neg(q) << 4);
        put_hex((unsigned)dia_min(p, q) ^ (unsigned)dia_max_swapped(p, q) << 3);
        put_hex((unsigned)dia_abs(q));
        put_hex((unsigned)dia_sum(p & 0xFFFF, q & 0xFFF));
        put_hex((unsigned)dia_other(p, q, i));
        put_hex((unsigned)ret_max(p, q) + (unsigned)ret_min(p, q) * 7u);
        put_hex((unsigned)ret_abs(p));
        put_hex(u_max((unsigned)p, (unsigned)q) ^ u_min((unsigned)p, (unsigned)q) << 2);
        h = h * 33u + (unsigned)ll_max((long long)p << 20, (long long)q << 21);
        h = h * 33u + (unsigned)(ll_abs((long long)p * 3000000) >> 7);
        h = h * 33u + (unsigned)(ull_min((unsigned long long)p << 33, (unsigned long long)q << 32) >> 30);
        put_hex(h);
        put_hex((unsigned)call_in_test(p, i));
    }
    put_hex((unsigned)loop_extremes(40));
    put_hex((unsigned)loop_extremes(0));
    put_hex((unsigned)while_max(a + 3, 30) ^ (unsigned)while_max(a, 0) << 8);
    gmax = -3;
    global_max(40);
    put_hex((unsigned)gmax);
    put_hex((unsigned)volatile_max(40));
    put_hex((unsigned)float_max());
    return 0;
}
