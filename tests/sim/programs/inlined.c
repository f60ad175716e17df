/* Calls that the inliner expands or must leave alone: static one-liners
 * called once and twice, a recursive function, a function whose address is
 * taken, a variadic function, a static local that keeps its value across the
 * inlined copies, calls nested three deep, and arguments whose types differ
 * from the parameters' (char, short, long long and double). */
#include <stdarg.h>
#include "out.h"

static int add1(int a) { return a + 1; }
static int twice(int a) { return a * 2; }
static int sq(int a) { return a * a; }
static int level3(int a) { return a - 3; }
static int level2(int a) { return level3(a) * 5; }
static int level1(int a) { return level2(a) + 7; }
static int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
static int neg(int a) { return -a; }
static int counter(void)
{
    static int count = 10;
    return count++;
}
static int sum(int n, ...)
{
    va_list ap;
    int s = 0;
    va_start(ap, n);
    while (n-- > 0)
        s += va_arg(ap, int);
    va_end(ap);
    return s;
}
static unsigned char narrow(unsigned char c) { return (unsigned char)(c + 200); }
static short half(short s) { return (short)(s / 2); }
static long long wide(long long v, int k) { return v * k + 1; }
static double scale(double d, int k) { return d * k; }
static int low(int v) { return v + 1; }
static int both_low(int v, int w) { return v * 3 + w; }
static int to_int(double d) { return (int)d; }
static void store(int* p, int v) { *p = v + 100; }
static int pick(int c, int a, int b)
{
    if (c > 0)
        return a;
    if (c < 0)
        return b;
    return a + b;
}
static int loop_sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += i;
    return s;
}

int (*fp)(int) = neg;

/* an external function with a static local, called directly and through a
 * pointer: its copies and its own body share the one counter */
int shared(void)
{
    static int c = 5;
    return ++c;
}
int (*sp)(void) = shared;

long long big = 0x123456789LL;

int main(void)
{
    int x = 0, c1, c2;
    put_hex(add1(41));
    put_hex(twice(add1(3)) + twice(5));
    put_hex(sq(sq(3)));
    put_hex(level1(20));
    put_hex(fact(6));
    put_hex(fp(9) + neg(4));
    c1 = counter();
    c2 = counter();
    put_hex(c1 + c2 * 100);
    put_hex(counter());
    put_hex(sum(3, 1, 2, 3));
    put_hex(narrow(100));
    put_hex(half(-9));
    put_hex((int)(wide(0x100000000LL, 3) >> 32));
    put_hex((int)wide(-5, 7));
    put_hex(low(big));
    if (both_low(big, big >> 32))
        put_hex(big > 0 ? both_low(big, 7) : 0);
    put_hex(to_int(scale(2.75, 4)));
    put_hex(to_int(scale(1.5, -2)));
    store(&x, 5);
    put_hex(x);
    put_hex(pick(1, 2, 3) + pick(-1, 20, 30) * 16 + pick(0, 200, 300) * 256);
    put_hex(loop_sum(10) + loop_sum(5));
    c1 = shared();
    c2 = shared();
    put_hex(c1 + c2 * 16 + sp() * 256);
    return 0;
}
