/* Loop bodies with IF statements around the divisions a vector routine
 * could take over: a division after an IF that sets its divisor, one
 * before an IF that reads its result, one whose operand an IF writes an
 * iteration later (it stays in its loop), one under the IF itself, an IF
 * of two arms that both write a divisor's array, a division in a larger
 * expression after an IF, divisions under IFs that may be computed ahead
 * of them and one that may not, an index substituted into a division, and
 * pointers that may point into one array
 * with an IF between the divisions. */
#include "check.h"
#include "out.h"

double a[160], b[160], c[160], d[160], e[160];
int n_taken;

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
    n_taken = 0;
}

/* the division reads what the IF wrote in the same iteration */
static void after(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = b[i] + 1.0;
        if (a[i] > 50.0)
            e[i] = a[i] * 0.5;
        else
            e[i] = d[i] - 200.0;
        c[i] = d[i] / e[i];
        b[i] = a[i] * 3.0;
    }
}

/* the IF reads the division's result: the division's loop runs first */
static void before(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        d[i] = b[i] * 0.5;
        a[i] = c[i] / e[i];
        if (a[i] > 2.0) {
            b[i] = a[i] - d[i];
            n_taken++;
        }
        e[i] = a[i] + b[i];
    }
}

/* the IF writes the next element the division reads */
static void carried(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] + d[i];
        c[i] = a[i] / e[i];
        if (c[i] < 10.0)
            e[i + 1] = c[i] + 3.0;
    }
}

/* a division under the IF is left where it is */
static void under(void)
{
    int i;
    for (i = 0; i < 120; i++) {
        d[i] = a[i] / c[i];
        if (b[i] > 20.0)
            a[i] = b[i] / e[i];
        e[i] = d[i] * 2.0 + 1.0;
    }
}

/* a division in a larger expression after an IF, carried through a work
 * array (passes of the software loop control for long trips) */
static void part(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (d[i] > -20.0)
            e[i] = d[i] + 1.0;
        a[i] = b[i] / c[i] + e[i];
    }
}

/* divisions under IFs: ones whose elements every iteration reads (taken
 * out of the IF under vec_speculative, also two IFs deep) and one after
 * the IF wrote its divisor (it stays) */
static void speculated_divisions(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        d[i] = b[i] + e[i];
        if (b[i] > 20.0) {
            if (e[i] > 4.5)
                a[i] = b[i] / e[i];
            else
                c[i] = e[i] / (b[i] + 1.0);
        }
        if (d[i] > 30.0) {
            e[i] = d[i] * 0.5;
            b[i] = d[i] / e[i];
        }
    }
}

/* an index set once and read once, substituted into the division */
static void offset(int n)
{
    int i, k;
    for (i = 0; i < n; i++) {
        k = i + 1;
        a[i] = b[k] / c[i];
        c[i] = a[i] * 2.0;
    }
}

static void through(double *p, const double *q, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        p[i] = q[i] / c[i];
        if (q[i] > 30.0)
            d[i] = p[i] + q[i];
        e[i] = q[i + 1] / c[i];
    }
}

int main(void)
{
    static const int lengths[] = {0, 64, 150};
    int s;
    for (s = 0; s < 3; s++) {
        fill(s);
        after(lengths[s]);
        put_hex(check(a, 160));
        put_hex(check(b, 160));
        put_hex(check(c, 160));
        put_hex(check(e, 160));
    }
    for (s = 0; s < 3; s++) {
        fill(s);
        part(lengths[s]);
        put_hex(check(a, 160));
        put_hex(check(e, 160));
    }
    for (s = 0; s < 3; s++) {
        fill(s);
        speculated_divisions(lengths[s]);
        put_hex(check(a, 160));
        put_hex(check(b, 160));
        put_hex(check(c, 160));
        put_hex(check(e, 160));
    }
    for (s = 0; s < 3; s++) {
        fill(s);
        offset(lengths[s]);
        put_hex(check(a, 160));
        put_hex(check(c, 160));
    }
    fill(5);
    before();
    put_hex(check(a, 160));
    put_hex(check(b, 160));
    put_hex(check(e, 160));
    put_hex((unsigned)n_taken);
    fill(6);
    carried();
    put_hex(check(c, 160));
    put_hex(check(e, 160));
    fill(7);
    under();
    put_hex(check(a, 160));
    put_hex(check(d, 160));
    put_hex(check(e, 160));
    fill(8);
    through(a + 1, a, 140);
    put_hex(check(a, 160));
    put_hex(check(d, 160));
    put_hex(check(e, 160));
    fill(9);
    through(b, d, 140);
    put_hex(check(b, 160));
    put_hex(check(d, 160));
    put_hex(check(e, 160));
    return 0;
}
