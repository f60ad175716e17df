/* Floating constants converted to 64-bit integers by the runtime routines:
 * with optimization the variable's value is propagated into the conversion,
 * which then takes a constant; on the models with a floating-point unit the
 * routine takes a float in FR0 and, with double precision, a double in DR0,
 * a constant one as well: a double, float and the words of a double pushed
 * onto the stack instead, as the routines of the models without the unit
 * take them, converts whatever the register holds.  Passed to a parameter,
 * returned, assigned, and next to other arguments. */
#include "out.h"

void put64(unsigned long long v)
{
    put_hex((unsigned int)(v >> 16 >> 16));
    put_hex((unsigned int)v);
}

void take(unsigned long long u, long long s) { put64(u); put64((unsigned long long)s); }
void mixed(char c, unsigned long long u, float f, long long s, unsigned short h)
{
    put_hex((unsigned int)c);
    put64(u);
    put_hex((unsigned int)(f * 4));
    put64((unsigned long long)s);
    put_hex(h);
}

unsigned long long to_unsigned(void)
{
    double d = 51.5;
    return (unsigned long long)d;
}

long long to_signed(void)
{
    float f = -28.0f;
    return (long long)f;
}

int main(void)
{
    double d = 8589934593.75;
    double n = -12345.5;
    float f = 28.0f;
    float g = 4096.25f;
    unsigned long long u;
    long long s;
    take((unsigned long long)d, (long long)n);
    take((unsigned long long)f, (long long)g);
    take(d, f);
    mixed(7, d, f, n, 9);
    u = d;
    s = f;
    put64(u);
    put64((unsigned long long)s);
    put64(to_unsigned());
    put64((unsigned long long)to_signed());
    return 0;
}
