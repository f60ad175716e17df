/* Loops whose divisions a vector routine could take over, cut so that each
 * division stands in a loop of its own: a division inside a larger
 * expression (its value carried to the rest of the body through a work
 * array), a whole-statement division moved ahead of the statements before
 * it, two divisions of one statement, a divisor that does not change in
 * the loop, a reciprocal, a scalar assigned by the division and read after
 * it, a divisor computed by the statement before, loops of constant and
 * of variable trips (short ones and ones longer than a pass of the
 * software loop control), a division that reads what a later statement
 * wrote one iteration before and one whose result the statement before it
 * reads an iteration later (those divisions stay in their loop), and
 * pointers that may point into one array, called with overlapping ranges;
 * equal divisions computed once, and equal divisions between which their
 * operands are written (by another statement, by the first division's own
 * statement, or through a pointer that may point at them); a divisor that
 * reads a scalar the statement before sets, and one that reads it before
 * it is set. */
#include "check.h"
#include "out.h"

double a[160], b[160], c[160], d[160], e[160];
double x;

DEFINE_CHECK(check, 64.0)

static void fill(int s)
{
    int i;
    for (i = 0; i < 160; i++) {
        a[i] = i + 0.5 + s;
        b[i] = 2 * i - 1.25 * s;
        c[i] = 1.5 + (i % 7) + s;
        d[i] = s - i * 0.75;
        e[i] = 4.0 + (i % 5) * 0.5;
    }
    x = 2.5 + s;
}

static void inner(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = b[i] / c[i] + d[i];
}

static void whole(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] + 1.0;
        c[i] = d[i] / e[i];
        e[i] = a[i] * 2.0;
    }
}

static void two(void)
{
    int i;
    for (i = 0; i < 150; i++)
        a[i] = b[i] / c[i] - d[i] / e[i] * 0.5;
}

static void invariant(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = x / c[i] + b[i];
}

static void reciprocal(void)
{
    int i;
    for (i = 0; i < 100; i++)
        d[i] = 1.0 / e[i] + c[i];
}

static void scalar(void)
{
    int i;
    double t;
    for (i = 0; i < 100; i++) {
        t = b[i] / e[i];
        a[i] = t * t + c[i];
    }
}

/* the divisor is computed by the statement before: the division may not
 * run ahead of it */
static void divisor(void)
{
    int i;
    double s;
    for (i = 0; i < 100; i++) {
        s = c[i] * 2.0 + d[i];
        a[i] = b[i] / s;
    }
}

static void variable(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        b[i] = a[i] * 0.5 - 1.0;
        d[i] = b[i] / c[i] + e[i];
    }
}

/* b[i - 1], written by the second statement of the iteration before, is
 * divided by the first */
static void backward(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        a[i] = b[i - 1] / c[i] + d[i];
        b[i] = a[i] + e[i];
    }
}

/* the division's result is read by the first statement one iteration
 * later: neither the division nor a cut before it may go ahead */
static void ahead(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        a[i] = d[i - 1] + 1.0;
        d[i] = b[i] / c[i];
        e[i] = a[i] * 0.5;
    }
}

static void through(double *p, const double *q, int n)
{
    int i;
    for (i = 0; i < n; i++)
        p[i] = q[i] / c[i] + p[i];
}

static void same(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = b[i] / c[i] + d[i];
        e[i] = b[i] / c[i] - d[i] / e[i];
        d[i] = d[i] / e[i];
    }
}

static void written(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] / c[i] + d[i];
        c[i] = a[i] * 2.0;
        e[i] = b[i] / c[i] - d[i];
        b[i] = b[i] / e[i];
        d[i] = b[i] / e[i] + 1.0;
    }
}

static void pointed(double *p, const double *q, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = q[i] / c[i] + d[i];
        p[i] = a[i] * 0.5;
        e[i] = q[i] / c[i] - d[i];
    }
}

static void operand(int n)
{
    int i;
    double s;
    for (i = 0; i < n; i++) {
        x = e[i] * 2.0 + i;
        s = d[i] * 0.5 - x;
        a[i] = b[i] / (x + c[i]);
        d[i] = c[i] / (s * s + 1.0);
    }
}

static void later(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] / (x * x + c[i] * c[i] + 1.0);
        x = d[i] * 2.0;
        e[i] = d[i] + 1.0;
        b[i] = a[i] / (e[i] * e[i] + 1.0);
        c[i] = b[i] * 3.0;
        d[i] = c[i] / (x * x + 2.0);
    }
}

int main(void)
{
    static const int lengths[] = {0, 1, 3, 64, 128, 129, 131, 150};
    int s;
    fill(1);
    inner();
    put_hex(check(a, 160));
    fill(2);
    whole();
    put_hex(check(a, 160));
    put_hex(check(c, 160));
    put_hex(check(e, 160));
    fill(3);
    two();
    put_hex(check(a, 160));
    fill(4);
    invariant();
    put_hex(check(a, 160));
    reciprocal();
    put_hex(check(d, 160));
    fill(5);
    scalar();
    put_hex(check(a, 160));
    divisor();
    put_hex(check(a, 160));
    for (s = 0; s < 8; s++) {
        fill(s);
        variable(lengths[s]);
        put_hex(check(b, 160));
        put_hex(check(d, 160));
    }
    fill(6);
    backward();
    put_hex(check(a, 160));
    put_hex(check(b, 160));
    fill(6);
    ahead();
    put_hex(check(a, 160));
    put_hex(check(d, 160));
    put_hex(check(e, 160));
    fill(7);
    through(a + 1, a, 140);
    put_hex(check(a, 160));
    fill(8);
    through(a, a + 1, 140);
    put_hex(check(a, 160));
    fill(9);
    through(b, d, 150);
    put_hex(check(b, 160));
    for (s = 0; s < 8; s += 6) {
        fill(s + 10);
        same(lengths[s + 1]);
        put_hex(check(a, 160));
        put_hex(check(d, 160));
        put_hex(check(e, 160));
    }
    fill(11);
    written();
    put_hex(check(a, 160));
    put_hex(check(b, 160));
    put_hex(check(c, 160));
    put_hex(check(d, 160));
    put_hex(check(e, 160));
    fill(12);
    pointed(b, b, 140);
    put_hex(check(a, 160));
    put_hex(check(b, 160));
    put_hex(check(e, 160));
    for (s = 0; s < 8; s += 6) {
        fill(s + 13);
        operand(lengths[s + 1]);
        put_hex(check(a, 160));
        put_hex(check(d, 160));
        put_hex(check(&x, 1));
    }
    fill(14);
    later();
    put_hex(check(a, 160));
    put_hex(check(b, 160));
    put_hex(check(c, 160));
    put_hex(check(d, 160));
    put_hex(check(e, 160));
    put_hex(check(&x, 1));
    return 0;
}
