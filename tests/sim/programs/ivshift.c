/* Shifts of a loop index, which the reduction reads as products: i << 2,
 * a negative index shifted, an element a[i << 1], a count known only at run
 * time (0 and 5), an unsigned index shifted to the top bit, a count-down
 * loop read after it, and a shift that leaves the int range while the loop
 * also tests the index against a limit of its own (the test must stay on the
 * index: the shifted value wraps), and a loop whose test reads the shifted
 * index.  The unsigned products (unsigned)i * K
 * take the same path with reduction_for_mul_conv. */
#include "out.h"

int a[64];

int shl_const(int *last)
{
    int i, t = 0;
    for (i = 0; i < 20; i++)
        t += i << 2;
    *last = i;
    return t;
}

int shl_negative(void)
{
    int i, t = 0;
    for (i = -20; i < 20; i += 3)
        t = t * 5 + (i << 3);
    return t;
}

int shl_index(void)
{
    int i, t = 0;
    for (i = 0; i < 32; i++)
        t = t * 3 + a[i << 1];
    return t;
}

int shl_variable(int k)
{
    int i, t = 0;
    for (i = 1; i < 30; i += 2)
        t ^= (i << k) + i;
    return t;
}

unsigned shl_top(void)
{
    unsigned i, t = 0;
    for (i = 0; i < 9; i++)
        t = t * 7 + (i << 31) + (i << 29);
    return t;
}

int shl_down(int *last)
{
    int i, t = 0;
    for (i = 10; i > 0; i--)
        t = t * 2 + (i << 4);
    *last = i;
    return t;
}

int shl_wraps(int *count)
{
    int i, c = 0;
    unsigned t = 0;
    for (i = 0; i < 20; i++) {
        t = t * 3 + (unsigned)(i << 28);
        if (i < 5)
            c++;
    }
    *count = c;
    return (int)t;
}

int shl_test(int n)
{
    int i, t = 0;
    for (i = 0; (i << 2) < n; i++)
        t = t * 3 + a[i];
    return t + i;
}

unsigned mul_conv(int from)
{
    int i;
    unsigned t = 0;
    for (i = from; i < from + 24; i++)
        t = t * 5 + (unsigned)i * 12u + (unsigned)i * 0xFFFFFFF0u;
    return t;
}

int main(void)
{
    int i, last = 0, count = 0;
    for (i = 0; i < 64; i++)
        a[i] = i * 37 - 500;
    put_hex((unsigned)shl_const(&last));
    put_hex((unsigned)last);
    put_hex((unsigned)shl_negative());
    put_hex((unsigned)shl_index());
    put_hex((unsigned)shl_variable(5));
    put_hex((unsigned)shl_variable(0));
    put_hex(shl_top());
    put_hex((unsigned)shl_down(&last));
    put_hex((unsigned)last);
    put_hex((unsigned)shl_wraps(&count));
    put_hex((unsigned)count);
    put_hex((unsigned)shl_test(100));
    put_hex((unsigned)shl_test(-1));
    put_hex(mul_conv(-7));
    put_hex(mul_conv(1000000));
    return 0;
}
