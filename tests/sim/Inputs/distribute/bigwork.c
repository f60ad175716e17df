/* Work arrays taken at run time that do not always fit in the runtime's
 * area (16 KB): a conversion split off over 4500 elements (18000 bytes of
 * ints), and two arrays of which the first may fit and the second not.  A
 * loop whose arrays were not all given must still compute the same values,
 * and the area must be whole again for the loops after it.  The check sums
 * the doubles' bits, which costs no floating arithmetic on a model without
 * an FPU. */
#include "check.h"
#include "out.h"

#define N 4600
double r0[N], r1[N], a[N], b[N];
int k[N];

DEFINE_BIT_CHECK(check)

static void fill(void)
{
    static const double whole[13] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
    static const double half[9] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4};
    int i;
    for (i = 0; i < N; i++) {
        k[i] = i * 3 - 7;
        a[i] = whole[i % 13];
        b[i] = half[i % 9];
    }
}

/* the elements a loop of length n writes, and the one past them */
static int span(int n)
{
    return n < N ? n + 1 : N;
}

static void reset(int n)
{
    int i;
    for (i = 0; i < span(n); i++)
        r0[i] = r1[i] = -1;
}

static void variable(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        r0[i] = (double)k[i] * 2.0;
        r1[i] = r0[i] + b[i];
    }
}

static void carried(int n)
{
    int i;
    double t;
    for (i = 0; i < n; i++) {
        t = a[i] * 2.0 + b[i];
        r0[i] = (double)k[i] + t;
        r1[i] = t * b[i];
    }
}

int main(void)
{
    /* 1500: 6000 bytes of ints and 12000 of doubles, of which only the
     * first block fits; 4500: 18000 bytes of ints, past the area */
    static const int lengths[] = {0, 7, 4500, 1500, 3};
    int s;
    fill();
    for (s = 0; s < (int)(sizeof lengths / sizeof lengths[0]); s++) {
        int n = lengths[s];
        reset(n);
        variable(n);
        put_hex(check(r0, span(n)));
        put_hex(check(r1, span(n)));
        reset(n);
        carried(n);
        put_hex(check(r0, span(n)));
        put_hex(check(r1, span(n)));
    }
    return 0;
}
