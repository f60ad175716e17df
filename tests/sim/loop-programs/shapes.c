/* Loops of other shapes: while loops, empty loops, int-to-double
 * conversions in a loop, a[i] against a[99 - i], one loop over two
 * arrays of 8192 bytes each, and running maxima and minima kept by a test
 * in the body, with the place of the first (or last) of equal values, and
 * a sum beside a test. */
#include "out.h"

int a[100];
int big1[2048], big2[2048];
volatile int tick;

static int collatz(int x)
{
    int n = 0;
    while (x != 1) {
        x = (x & 1) ? 3 * x + 1 : x / 2;
        n++;
    }
    return n;
}

static int empty(int n)
{
    int i;
    for (i = 0; i < n; i++)
        ;
    while (n-- > 0)
        tick;
    return i;
}

static unsigned doubles(int n)
{
    double s = 0.0;
    int i;
    for (i = 0; i < n; i++)
        s += (double)a[i] * 0.5 + (double)i;
    return (unsigned)(long)(s * 4.0);
}

static void mirror(void)
{
    int i;
    for (i = 0; i < 50; i++) {
        int t = a[i];
        a[i] = a[99 - i];
        a[99 - i] = t + 1;
    }
}

static unsigned two_arrays(void)
{
    int i;
    unsigned s = 0;
    for (i = 0; i < 2048; i++) {
        big1[i] = big2[i] + i;
        s += (unsigned)big1[i];
    }
    return s;
}

/* the first place of the largest going up, of the largest going down, the
 * smallest, the smallest kept by <=, and a sum beside a count */
static int first_max(int *where)
{
    int m = -1000, im = -1, i;
    for (i = 0; i < 95; i++)
        if (a[i] > m) {
            m = a[i];
            im = i;
        }
    *where = im;
    return m;
}

static int last_max(int *where)
{
    int m = -1000, im = 7, i;
    for (i = 98; i >= 3; i--)
        if (m < a[i]) {
            m = a[i];
            im = i;
        }
    *where = im;
    return m;
}

static int least(void)
{
    int m = 1000, i;
    for (i = 5; i < 95; i++)
        if (m > a[i])
            m = a[i];
    return m;
}

static int least_or_equal(void)
{
    int m = 1000, i;
    for (i = 1; i < 99; i++)
        if (a[i] <= m)
            m = a[i];
    return m;
}

static unsigned sum_beside_count(void)
{
    unsigned s = 7, c = 0;
    int i;
    for (i = 0; i < 97; i++) {
        if (a[i] > 0)
            c++;
        s += (unsigned)a[i];
    }
    return s * 256u + c;
}

static void extremes(void)
{
    int k, w, v;
    for (k = 0; k < 3; k++) {
        int i;
        for (i = 0; i < 100; i++)
            a[i] = (i * (37 + k)) % (23 + k) - 11;
        a[70] = a[41 + k] = 40 + k;
        a[60] = a[88 + k] = -50;
        put_hex((unsigned)first_max(&w));
        put_hex((unsigned)w);
        put_hex((unsigned)last_max(&v));
        put_hex((unsigned)v);
        put_hex((unsigned)least());
        put_hex((unsigned)least_or_equal());
        put_hex(sum_beside_count());
    }
}

int main(void)
{
    int i;
    unsigned s = 0;
    for (i = 0; i < 100; i++)
        a[i] = i * i - 40 * i;
    for (i = 0; i < 2048; i++)
        big2[i] = i ^ 0x155;
    put_hex((unsigned)collatz(27));
    put_hex((unsigned)empty(9));
    put_hex(doubles(100));
    mirror();
    for (i = 0; i < 100; i++)
        s = s * 31u + (unsigned)a[i];
    put_hex(s);
    put_hex(two_arrays());
    extremes();
    return 0;
}
