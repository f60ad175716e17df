/* Deep expressions with more live values than registers, and values kept
 * across calls. */
#include "out.h"

unsigned int id(unsigned int x) { return x; }

unsigned int deep(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
    return ((a + b) * (c - d) + (a * c - b * d)) * ((a - c) * (b + d) - (a * d + b * c)) +
           (((a ^ b) + (c | d)) * ((a & c) - (b ^ d))) - ((a + 1) * (b + 2) * (c + 3) * (d + 4)) +
           (((((a * 3 + b) * 5 + c) * 7 + d) * 11 + a) * 13 + b);
}

unsigned int many(unsigned int x)
{
    unsigned int a = x + 1, b = x * 2, c = x - 3, d = x ^ 5, e = x | 6, f = x & 7, g = x * x, k = x + 9, l = x - 10,
        m = x * 3 + 1, n = x / 2 + 4, o = x % 5 + 7;
    return id(a) + b * id(c) - d * e + id(f * g) - k * l + m * id(n) - o + a * b * c + d * e * f - g * k * l +
           m * n * o;
}

/* y is read for the first call's argument and then needed after it: its
 * register must be saved across the call even though a use came first */
unsigned int kept(unsigned int x)
{
    unsigned int y, z;
    y = x++;
    z = id(y);
    y += ++x;
    return id(y) * 3 + z;
}

int main(void)
{
    unsigned int i, s = 0;
    for (i = 0; i < 20; i++)
        s += deep(i, i + 3, 7 - i, i * 5) ^ many(i);
    put_hex(s);
    put_hex(kept(0x158));
    return (int)(s & 0x3f);
}
