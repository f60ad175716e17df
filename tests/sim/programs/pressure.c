/* Blocks whose values outnumber the registers that the local allocation
 * hands out: right-nested expressions keep every left operand live while the
 * rest is computed, beside a call, loops and values read again at the end;
 * a value that waits in memory through a crowded loop and is then passed to a
 * call in a loop of its own. */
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

static unsigned int thrice(unsigned int v) { return v * 3 + 1; }
static unsigned int cells[32];

unsigned int crowded(unsigned int a, unsigned int b, unsigned int n)
{
    unsigned int x = a * 7 + b;
    unsigned int p0 = a + 1, p1 = b + 2, p2 = a ^ b, p3 = a - b, p4 = a * b, p5 = a | 3, p6 = b & 12, p7 = a + b + 5;
    unsigned int p8 = a * 5, p9 = b * 9, p10 = a - 7, p11 = b - 11, p12 = a + 13;
    unsigned int s = 0, i;
    for (i = 0; i < n; i++) {
        cells[i & 31] += p0 * p1 + p2 * p3 + p4 * p5 + p6 * p7 + p8 * p9 + p10 * p11 + p12 * i;
        p0 += p12; p1 ^= p11; p2 += p10; p3 -= p9; p4 += p8; p5 ^= p7; p6 += i; p7 -= p0;
        p8 += p1; p9 ^= p2; p10 += p3; p11 -= p4; p12 += p5;
    }
    for (i = 0; i < n; i++)
        s += thrice(x);
    return s + x + p0 + p1 + p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9 + p10 + p11 + p12 + cells[3];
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
    put_hex(crowded(3, 4, 10));
    put_hex(crowded(0xfffffffbu, 9, 7));
    return (int)((s ^ k ^ c) & 0x3f);
}
