/* Blocks whose values outnumber the registers that the local allocation
 * hands out: right-nested expressions keep every left operand live while the
 * rest is computed, beside a call, loops and values read again at the end. */
#include "out.h"

unsigned int twice(unsigned int x) { return x + x; }

unsigned int nest(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
    return (a + 1) ^ ((b * 3) + ((c - 5) ^ ((d | 9) + ((a & b) ^ ((c + d) + ((a - b) ^ ((c * d) +
           ((a ^ 7) + ((b + 11) ^ ((c & 13) + ((d - a) ^ ((b * c) + ((d + 17) ^ ((a * 19) + (b ^ c)))))))))))))));
}

unsigned int keep(unsigned int x)
{
    unsigned int p = x * 3, q = x + 7, r = x ^ 0x55, s = x - 9, t = x * x, u = x | 0x300, v = x & 0xf0f,
                 w = x + 1000, y = x * 5 + 2, z = x - 77;
    unsigned int total = (p + q) * (r - s) + (t ^ u) * (v + w) - (y * z);
    return total + p + q + r + s + t + u + v + w + y + z;
}

unsigned int mixed(unsigned int x)
{
    unsigned int a = twice(x + 2);
    return (x + 1) * a + ((x * 3) ^ (a + 4)) - ((x | 8) + a) * ((x - 5) + (a ^ 6)) + (a ^ ((x * 9) + (a * (x - 10) ^ (x + 11))));
}

int main(void)
{
    unsigned int i, s = 0, k = 0, c = 0;
    for (i = 0; i < 25; i++) {
        unsigned int n = nest(i, i * 7 + 1, 1000 - i, i ^ 0x5a5a);
        unsigned int m = keep(i * 13 + 5);
        unsigned int x = mixed(i + 3);
        s = s * 31 + n;
        k = k * 17 + m;
        c = c * 13 + x;
    }
    put_hex(s);
    put_hex(k);
    put_hex(c);
    return (int)((s ^ k ^ c) & 0x3f);
}
