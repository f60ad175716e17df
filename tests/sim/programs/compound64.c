/* Compound assignments that mix long long with narrower integers: a char,
 * short or int target of a long long operation (widened by its own
 * signedness, the low word stored back), and long long targets of narrower
 * operands; products, quotients and remainders through the runtime routines
 * whose result goes to a narrower target. */
#include "out.h"

long long g = 0x123456789LL;
unsigned long long ug = 0xF00000000ULL;
signed char c = -5;
unsigned char u = 200;
short s = -3;
int i = -7;
unsigned int w = 0x80000001u;
static void out(long long v) { put_hex((unsigned int)(v >> 32)); put_hex((unsigned int)v); }
int main(void)
{
    c = -5; c |= g; out(c);
    c = -5; c ^= g; out(c);
    c = -5; c &= g; out(c);
    u = 200; u |= g; out(u);
    u = 200; u += g; out(u);
    s = -3; s -= g; out(s);
    i = -7; i += g; out(i);
    i = -7; i &= ug; out(i);
    w = 0x80000001u; w |= ug; out(w);
    w = 0x80000001u; w += g; out(w);
    i = -7; i *= g; out(i);
    i = -7; i /= g; out(i);
    i = 100; i %= g; out(i);
    g = 0x123456789LL; i = -7; g *= i; out(g);
    g = 0x123456789LL; i = -7; g /= i; out(g);
    g = 0x123456789LL; i = 1000; g %= i; out(g);
    g = 0x123456789LL; c = -3; g += c; out(g);
    g = 0x123456789LL; u = 250; g ^= u; out(g);
    g = 0x123456789LL; i = 5; g <<= i; out(g);
    ug = 0xF00000000ULL; w = 0x80000001u; ug -= w; out(ug);
    g = 0x123456789LL;
    i = -7; i = (i > g); out(i);
    return 0;
}
