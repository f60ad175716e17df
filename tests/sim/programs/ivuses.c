/* Uses of a loop index other than element addresses and products: squares
 * and quadratic forms (i * i, 3 * i * i + 2 * i + 1, -i * i, an invariant
 * coefficient n * i * i, steps up and down, a start known only at run time,
 * an unsigned square that wraps), conversions of the index (to long long,
 * to unsigned, to double, to float, an unsigned index counting
 * down read as unsigned long long) and sums of two indexes (i + j read before
 * both updates, after both, as an array index (reduced in turn to a
 * pointer), and between the updates,
 * where it may not become a variable of its own).  The index is also read
 * after some of the loops. */
#include "out.h"

int a[64];
unsigned u[64];

int square(int *last)
{
    int i, t = 0;
    for (i = 0; i < 20; i++)
        t += i * i;
    *last = i;
    return t;
}

int quadratic(void)
{
    int i, t = 0;
    for (i = 0; i < 30; i++)
        t ^= a[i & 63] + (3 * i * i + 2 * i + 1) + (-i * i);
    return t;
}

int invariant_coefficient(int n, int k)
{
    int i, t = 0;
    for (i = 0; i < 25; i++)
        t += n * i * i + k;
    return t;
}

int down_by_three(int start)
{
    int i, t = 0;
    for (i = start; i > -40; i -= 3)
        t = t * 3 + i * i + i;
    return t;
}

unsigned wrapping_square(unsigned from)
{
    unsigned i, t = 0;
    for (i = from; i < from + 12; i++)
        t += i * i * 7u;
    return t;
}

int square_twice_stepped(void)
{
    int i = 0, t = 0;
    while (i < 40) {
        t += i * i;
        i += 2;
        t ^= i * i;
        i += 1;
    }
    return t + i;
}

long long widened(void)
{
    int i;
    long long t = 0;
    for (i = -5; i < 60; i++)
        t += (long long)i * 1000003LL;
    return t;
}

unsigned as_unsigned(void)
{
    int i;
    unsigned t = 0;
    for (i = 0; i < 50; i += 2)
        t += (unsigned)i ^ u[i];
    return t;
}

double as_double(int n)
{
    int i;
    double t = 0;
    for (i = 0; i < n; i++)
        t += (double)i * 0.5;
    return t;
}

float as_float(void)
{
    int i;
    float t = 0;
    for (i = -300; i < 200; i += 3)
        t += (float)i * 0.25f;
    return t;
}

unsigned long long down_unsigned(void)
{
    unsigned i;
    unsigned long long t = 0;
    for (i = 40; i > 3; i--)
        t += (unsigned long long)i << 20;
    return t;
}

int sums(int *last_j)
{
    int i, j, t = 0;
    for (i = 0, j = 5; i < 40; i++, j += 3)
        t += a[(i + j) & 63] + (i + j);
    *last_j = j;
    return t;
}

int sum_index(void)
{
    int i, j, t = 0;
    for (i = 2, j = 1; i < 30; i++, j += 1)
        t = t * 7 + a[i + j];
    return t;
}

int sum_after(void)
{
    int i = 1, j = 100, t = 0;
    while (i < 50) {
        i += 2;
        j -= 1;
        t = t * 5 + (i + j);
    }
    return t;
}

int sum_between(void)
{
    int i = 0, j = 7, t = 0;
    while (i < 30) {
        i += 1;
        t = t * 3 + (i + j);
        j += 2;
    }
    return t + j;
}

unsigned hexd(double d) { return (unsigned)(long)(d * 4.0); }

int main(void)
{
    int i, last = 0;
    for (i = 0; i < 64; i++) {
        a[i] = i * 37 - 500;
        u[i] = (unsigned)i * 2654435761u;
    }
    put_hex((unsigned)square(&last));
    put_hex((unsigned)last);
    put_hex((unsigned)quadratic());
    put_hex((unsigned)invariant_coefficient(7, -3));
    put_hex((unsigned)invariant_coefficient(-123456, 9));
    put_hex((unsigned)down_by_three(11));
    put_hex((unsigned)down_by_three(-50));
    put_hex(wrapping_square(0xFFFFFFF8u));
    put_hex(wrapping_square(65530u));
    put_hex((unsigned)square_twice_stepped());
    put_hex((unsigned)widened());
    put_hex((unsigned)(widened() >> 32));
    put_hex(as_unsigned());
    put_hex(hexd(as_double(100)));
    put_hex(hexd(as_double(0)));
    put_hex(hexd((double)as_float()));
    put_hex((unsigned)down_unsigned());
    put_hex((unsigned)(down_unsigned() >> 32));
    put_hex((unsigned)sums(&last));
    put_hex((unsigned)last);
    put_hex((unsigned)sum_index());
    put_hex((unsigned)sum_after());
    put_hex((unsigned)sum_between());
    return 0;
}
