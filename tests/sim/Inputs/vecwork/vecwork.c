/* Loops cut around their divisions whose carried values live in work
 * arrays taken at run time from the runtime's area (16 KB): trips whose
 * arrays fit, and trips whose arrays do not (one array of 2049 doubles, or
 * two of 1100, of which the first fits and the second not), where the loop must run
 * whole and still compute the same values, with the area whole again for
 * the loops after it.  The check sums the doubles' bits, which costs no
 * floating arithmetic on a model without an FPU. */
#include "check.h"
#include "out.h"

#define N 2050
double a[N], b[N], c[N], d[N], e[N];

DEFINE_BIT_CHECK(check)

/* only the first n elements: the soft floating point of a model without
 * an FPU makes every element cost */
static void fill(int s, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = i + 0.5 + s;
        b[i] = 2 * i - 1.25 * s;
        c[i] = 1.5 + (i % 7) + s;
        d[i] = s - i * 0.75;
        e[i] = 4.0 + (i % 5) * 0.5;
    }
}

/* one division inside an expression: one array of n doubles */
static void one(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i] / c[i] + d[i];
}

/* two divisions of one statement: two arrays of n doubles */
static void two(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i] / c[i] - d[i] / e[i];
}

/* a constant trip longer than a pass of the software loop control */
static void fixed(void)
{
    int i;
    for (i = 0; i < 1000; i++)
        b[i] = a[i] / e[i] * c[i];
}

int main(void)
{
    static const int lengths[] = {0, 1, 100, 1100, 2049};
    int s;
    for (s = 0; s < 5; s++) {
        const int n = lengths[s];
        fill(s, n);
        one(n);
        put_hex(check(a, n));
        fill(s + 1, n);
        two(n);
        put_hex(check(a, n));
    }
    fill(9, 1000);
    fixed();
    put_hex(check(b, 1000));
    return 0;
}
