/* A narrow copy of a value that stays live: s = a takes the low half of a
 * while the products after it still read the whole of a.  Under register
 * pressure in the loop the copy and its source were given one register, and
 * the zero extension of s then clobbered a. */
#include "out.h"

volatile int vals[] = {0, 1, -1, 7, -7, 100, -100, 0x7ffff, -0x80000, 12345, -31, 3};
volatile unsigned int uvals[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0x12345678u};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int h = 2166136261u;
/* a macro, not a call: every step stays in the loop body */
#define mix(v) (h = (h ^ (unsigned int)(v)) * 16777619u + (h >> 7))

int main(void)
{
    int i;
    for (i = 0; i < N; i++) {
        int a = vals[i];
        unsigned int u = uvals[i & 3] ^ (unsigned int)a;
        unsigned short s = (unsigned short)a;
        mix(0);
        mix(0);
        mix(0);
        mix(a * -5);
        mix(a * -6);
        mix(a * -7);
        mix(a * -9);
        mix(a * -12);
        mix(a * -14);
        mix(a * -1024);
        mix(-3 * a + a * -5);
        mix(a * 3);
        mix(a * 6);
        mix(a * 7);
        mix(u * (unsigned int)-3);
        mix(u * 0xfffffff9u);
        mix((unsigned short)(s * -3));
    }
    put_hex(h);
    return 0;
}
