/* Products by constants that the back end makes of shifts, additions and
 * subtractions (2^k, 2^k +- 1, 2^k +- 2^j), negative multipliers among them,
 * on int, unsigned int and unsigned short values that cannot be folded. */
#include "out.h"

/* the signed products stay in range; the unsigned ones wrap */
volatile int vals[] = {0, 1, -1, 7, -7, 100, -100, 0x7ffff, -0x80000, 12345, -31, 3};
volatile unsigned int uvals[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0x12345678u};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int h = 2166136261u;
void mix(unsigned int v) { h = (h ^ v) * 16777619u + (h >> 7); }

int main(void)
{
    int i;
    for (i = 0; i < N; i++) {
        int a = vals[i];
        unsigned int u = uvals[i & 3] ^ (unsigned int)a;
        unsigned short s = (unsigned short)a;
        mix((unsigned int)(a * -1));
        mix((unsigned int)(a * -3));
        mix((unsigned int)(a * -4));
        mix((unsigned int)(a * -5));
        mix((unsigned int)(a * -6));
        mix((unsigned int)(a * -7));
        mix((unsigned int)(a * -9));
        mix((unsigned int)(a * -12));
        mix((unsigned int)(a * -14));
        mix((unsigned int)(a * -1024));
        mix((unsigned int)(-3 * a + a * -5));
        mix((unsigned int)(a * 3));
        mix((unsigned int)(a * 6));
        mix((unsigned int)(a * 7));
        mix(u * (unsigned int)-3);
        mix(u * 0xfffffff9u);
        mix((unsigned short)(s * -3));
        mix((unsigned short)(s * -6));
        mix((unsigned int)(s * -9));
    }
    put_hex(h);
    return (int)(h & 0x7f);
}
