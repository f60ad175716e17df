/* Loops of other shapes: while loops, empty loops, int-to-double
 * conversions in a loop, a[i] against a[99 - i], and one loop over two
 * arrays of 8192 bytes each. */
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
    return 0;
}
