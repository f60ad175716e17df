/* 64-bit arithmetic: long long and unsigned long long through every
 * operator, the conversions from and to the narrower types. */
#include "out.h"

volatile long long vals[] = {0, 1, -1, 3, -7, 1000000007LL, -123456789012LL, 0x7fffffffffffffffLL,
                             0x100000000LL, 0xffffffffLL, 0x123456789abcdefLL, -0x7fffffffffffffffLL - 1};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int h = 5381;
void mix(unsigned long long v)
{
    h = (h ^ (unsigned int)v) * 16777619u;
    h = (h ^ (unsigned int)(v >> 32)) * 16777619u;
}

/* a long long member of an array element read for its low word */
struct cell {
    char c;
    long long ll;
    int k;
} cells[2] = {{1, 3, 6}, {2, -0x123456789LL, 7}};

unsigned long long sum(unsigned long long a, unsigned long long b, unsigned long long c) { return a + b - c; }
unsigned long long wide(unsigned int a, int b) { return (unsigned long long)a * 0x10001u + b; }

int main(void)
{
    int i, j;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            long long a = vals[i], b = vals[j];
            unsigned long long ua = (unsigned long long)a, ub = (unsigned long long)b;
            mix(ua + ub);
            mix(ua - ub);
            mix(ua * ub);
            if (b != 0 && !(b == -1 && a == vals[11])) {
                mix(a / b);
                mix(a % b);
            }
            if (ub != 0) {
                mix(ua / ub);
                mix(ua % ub);
            }
            mix(a & b);
            mix(a | b);
            mix(a ^ b);
            mix(ua << (j * 5 % 64));
            mix(ua >> (j * 5 % 64));
            mix(a >> (j * 5 % 64));
            mix((a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32 +
                (ua < ub) * 64 + (ua >= ub) * 128);
        }
        mix(-(unsigned long long)vals[i]);
        mix(~vals[i]);
        mix((int)vals[i]);
        mix((unsigned short)vals[i]);
        mix((signed char)vals[i]);
        mix(sum(vals[i], 5, vals[N - 1 - i]));
    }
    mix(wide(0xfffffffbu, -3));
    for (i = 0; i < 2; i++)
        mix(cells[i].k + (int)cells[i].ll);
    put_hex(h);
    return (int)(h & 0x7f);
}
