/* Loops whose statements a vector routine could do whole, cut around them
 * with those statements moved to the top or the bottom of the body where
 * nothing they pass reads or writes what they touch: a division that
 * passes the statements before it, one that reads an element the statement
 * before it wrote (it may only go to the bottom), one that neither way may
 * pass, two of which one goes to the top, a division of a scalar set
 * before it (which no routine takes: the loop stays whole), and a loop of
 * variable trips. */
#include "check.h"
#include "out.h"

double a[200], b[200], c[200], d[200], e[200], f[200];
double x;

DEFINE_CHECK(check, 64.0)

static void fill(int s)
{
    int i;
    for (i = 0; i < 200; i++) {
        a[i] = i + 0.5 + s;
        b[i] = 2 * i - 1.25 * s;
        c[i] = 1.5 + (i % 7) + s;
        d[i] = 3.0 + (i % 3) + s;
        e[i] = 4.0 + (i % 5) * 0.5;
        f[i] = s - i * 0.25;
    }
    x = 1.5 + s;
}

static void top(void)
{
    int i;
    for (i = 0; i < 150; i++) {
        a[i] = b[i] + 1.0;
        c[i] = d[i] / e[i];
        e[i] = a[i] * 2.0;
    }
}

static void bottom(void)
{
    int i;
    for (i = 0; i < 150; i++) {
        a[i] = b[i] + 1.0;
        c[i] = a[i] / d[i];
        f[i] = b[i] * 2.0;
    }
}

static void stays(void)
{
    int i;
    for (i = 0; i < 150; i++) {
        a[i] = b[i] + 1.0;
        c[i] = a[i] / d[i];
        d[i] = c[i] * 2.0;
    }
}

static void two(void)
{
    int i;
    for (i = 0; i < 150; i++) {
        a[i] = b[i] * 0.5;
        c[i] = d[i] / e[i];
        f[i] = a[i] + c[i];
        b[i] = e[i] / d[i];
        d[i] = f[i] - 1.0;
    }
}

static void scalar(void)
{
    int i;
    double t;
    for (i = 0; i < 150; i++) {
        t = a[i] + x;
        b[i] = t * 2.0;
        c[i] = t / e[i];
        f[i] = b[i] - 1.0;
    }
}

static void variable(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = f[i] + 2.0;
        b[i] = c[i] / e[i];
        f[i] = a[i] * d[i];
    }
}

int main(void)
{
    static const int lengths[] = {0, 1, 4, 129, 200};
    int s;
    fill(1);
    top();
    put_hex(check(a, 200));
    put_hex(check(c, 200));
    put_hex(check(e, 200));
    fill(2);
    bottom();
    put_hex(check(a, 200));
    put_hex(check(c, 200));
    put_hex(check(f, 200));
    fill(3);
    stays();
    put_hex(check(c, 200));
    put_hex(check(d, 200));
    fill(4);
    two();
    put_hex(check(b, 200));
    put_hex(check(c, 200));
    put_hex(check(d, 200));
    put_hex(check(f, 200));
    fill(5);
    scalar();
    put_hex(check(b, 200));
    put_hex(check(c, 200));
    put_hex(check(f, 200));
    for (s = 0; s < 5; s++) {
        fill(s);
        variable(lengths[s]);
        put_hex(check(a, 200));
        put_hex(check(b, 200));
        put_hex(check(f, 200));
    }
    return 0;
}
