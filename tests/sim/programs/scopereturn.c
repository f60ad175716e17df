/* Return statements in a function cut into several optimization scopes: the
 * value of a return is set in the scope of the statement and read by the
 * function's return in the epilogue's scope (it was once dropped on the way
 * out, and the caller got what the frame held). */
#include "out.h"

volatile int vg = 3;
int g1 = 5, g2 = 7;
int tab[4] = {10, 20, 30, 40};

/* one long return expression at the end */
int longret(int a, int b)
{
    int k;
    for (k = 0; k < 2; k++)
        g1 += a;
    return a * g1 + b * g2 + (a ^ g2) + (b | g1) + (a - b) * (g1 + g2) + vg * a + vg * b + g1 * g2;
}

/* an early return in an earlier scope than the epilogue */
int early(int a, int b)
{
    if (a > 5)
        return a + 1;
    g1 += b * g2 + vg;
    g2 += a * g1 - vg;
    g1 ^= b + g2 * vg;
    g2 -= a * g1 + vg;
    return g1 + g2;
}

/* narrow results, extended by their signedness on the way out */
signed char narrow(int a)
{
    if (a < 0)
        return (signed char)(a * vg - g1);
    g1 += a * g2 + vg;
    g2 ^= a + g1 * vg;
    return (signed char)(g1 + g2 + vg * a);
}

unsigned short unarrow(int a)
{
    if (a & 1)
        return (unsigned short)(a * 40000 + vg);
    g2 += a * g1 - vg;
    g1 -= a * g2 + vg;
    return (unsigned short)(g1 * g2 - vg);
}

/* a pointer result */
int *pick(int a)
{
    if (a > 2)
        return &tab[(a + vg) & 3];
    g1 += a * g2 + vg;
    g2 += g1 * vg - a;
    return &tab[(g1 ^ g2) & 3];
}

/* returns from the cases of a switch */
int cases(int a)
{
    switch (a) {
    case 1: return g1 * vg + a;
    case 4: g2 += vg * a; return g2 - g1 * a;
    case 9: g1 ^= a * vg + g2; break;
    default: return a * a - vg;
    }
    g2 += g1 * a + vg;
    return g1 - g2 * vg;
}

int main(void)
{
    int i;
    put_hex(longret(3, 4));
    put_hex(longret(10, -2));
    for (i = -1; i < 9; i += 3) {
        put_hex(early(i, i + 2));
        put_hex(narrow(i));
        put_hex(unarrow(i));
        put_hex(*pick(i));
    }
    for (i = 0; i < 10; i++)
        put_hex(cases(i));
    put_hex(g1);
    put_hex(g2);
    return 0;
}
