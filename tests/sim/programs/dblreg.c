/* Doubles held in registers while the routines of a model without a
 * double-precision unit compute them: results of the four operations, of
 * conversions and of calls assigned to locals that live in registers, read
 * again by comparisons, by other routines and in loops. */
#include "out.h"

volatile double one = 1.0;

int f(double x, double y)
{
    double a = 1.0;
    double b = x * y;
    return a != b;
}

int doublings(double v)
{
    double tmp = 1.0;
    int i = 0;
    if (v >= tmp)
        while (tmp < v) {
            tmp *= 2.0;
            i++;
        }
    return i;
}

double half(double x) { return x / 2.0; }

int ops(double x, double y)
{
    double s = x + y, d = x - y, p = x * y, q = x / y;
    int r = 0;
    r |= (s == 5.0) << 0;
    r |= (d == -1.0) << 1;
    r |= (p == 6.0) << 2;
    r |= (q > 0.66 && q < 0.67) << 3;
    s = s * d;      /* -5 */
    p = p - s;      /* 11 */
    r |= (p == 11.0) << 4;
    q = half(p);    /* a call result in a register variable */
    r |= (q == 5.5) << 5;
    q = half(q) + half(x);
    r |= (q == 3.75) << 6;
    return r;
}

double sum_to(int n)
{
    double acc = 0.0, step = one;
    int i;
    for (i = 0; i < n; i++) {
        acc += step;
        step *= 0.5;
    }
    return acc;
}

int conv(int i, unsigned u)
{
    double a = i, b = u, c = a - b;
    return (int)c + (c < 0.0) * 1000;
}

int main(void)
{
    put_hex(f(0.5, 2.0));
    put_hex(f(0.5, 3.0));
    put_hex(doublings(3.0));
    put_hex(doublings(1000.0));
    put_hex(ops(2.0, 3.0));
    put_hex((unsigned)(sum_to(10) * 1024.0));
    put_hex(conv(-7, 9u));
    return 0;
}
