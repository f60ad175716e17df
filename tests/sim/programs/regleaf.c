/* Leaf functions that keep their values in the preserved registers, called
 * by functions that hold live values in preserved registers across the
 * calls: a link that saves fewer registers or moves a leaf's values to
 * registers nobody uses must still give every caller its values back. */
#include "out.h"

unsigned int leaf(unsigned int x)
{
    unsigned int a = x + 1, b = x * 2, c = x - 3, d = x ^ 5, e = x | 6, f = x & 7, g = x * x, k = x + 9;
    return a * b + c * d + e * f + g * k + a * c * e + b * d * f;
}

unsigned int twist(unsigned int x, unsigned int y)
{
    unsigned int a = x ^ y, b = x + 3 * y, c = (x >> 3) | (y << 2), d = x - y;
    return a * b + c * d + (a ^ d) * (b | c);
}

/* Live values across the calls in the preserved registers. */
unsigned int caller(unsigned int n)
{
    unsigned int i, s = 0, t = 1, u = n ^ 0x5A;
    for (i = 0; i < n; i++) {
        s += leaf(i + u);
        t = t * 3 + twist(s, i);
        u += s ^ t;
    }
    return s + t * 7 + u;
}

int main(void)
{
    unsigned int i, total = 0;
    for (i = 0; i < 6; i++) {
        total += leaf(i);
        total ^= caller(i + 2);
    }
    put_hex(total);
    put_hex(twist(total, leaf(total)));
    return 0;
}
