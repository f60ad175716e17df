/* The integer operators of C on int and unsigned int, with values that the
 * compiler cannot fold (they come through a volatile array). */
#include "out.h"

volatile int vals[] = {0, 1, -1, 7, -7, 100, -100, 0x7fffffff, (-0x7fffffff - 1), 12345, -31, 3};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int mix(unsigned int h, unsigned int v) { return (h ^ v) * 16777619u + (h >> 7); }

int main(void)
{
    unsigned int h = 2166136261u;
    int i, j;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            int a = vals[i], b = vals[j];
            unsigned int ua = (unsigned int)a, ub = (unsigned int)b;
            h = mix(h, ua + ub);
            h = mix(h, ua - ub);
            h = mix(h, ua * ub);
            if (b != 0 && !(a == (-0x7fffffff - 1) && b == -1)) {
                h = mix(h, a / b);
                h = mix(h, a % b);
            }
            if (ub != 0) {
                h = mix(h, ua / ub);
                h = mix(h, ua % ub);
            }
            h = mix(h, a & b);
            h = mix(h, a | b);
            h = mix(h, a ^ b);
            h = mix(h, ua << (ub & 31));
            h = mix(h, ua >> (ub & 31));
            h = mix(h, a >= 0 ? a >> (b & 31) : ~(~a >> (b & 31)));
            h = mix(h, (a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
            h = mix(h, (ua < ub) + (ua <= ub) * 2 + (ua > ub) * 4 + (ua >= ub) * 8);
            h = mix(h, (a && b) + (a || b) * 2 + !a * 4);
            h = mix(h, a > b ? a : b);
        }
        h = mix(h, ~vals[i]);
        h = mix(h, -(unsigned int)vals[i]);
    }
    put_hex(h);
    {
        int x = 5, y;
        unsigned int u = 0xf0f0f0f0u;
        x += 3; x -= 1; x *= 6; x /= 4; x %= 7; x <<= 3; x >>= 1; x &= 0x3c; x |= 0x101; x ^= 0x55;
        put_hex(x);
        u += 1; u -= 2; u *= 3; u /= 5; u %= 100000; u <<= 2; u >>= 3; u &= 0xff; u |= 0x100; u ^= 0x3;
        put_hex(u);
        y = x++;
        y += ++x;
        put_hex(y);
        y = x--;
        y -= --x;
        put_hex(y);
        y = (x = 3, x + 4);
        put_hex(y);
        put_hex(u & 0xff);
        put_hex(u & 0xffff);
        put_hex(x & 0x80);
    }
    return (int)(h & 0x7f);
}
