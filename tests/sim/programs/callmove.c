/* Values the allocator leaves in registers across a call of a runtime
 * routine: the routine keeps the registers it is not given, but the call
 * itself loads the routine's address into a work register, so nothing may
 * be moved across the call into it.  Double constants whose words are
 * loaded around the conversions and compares of the routines (one word of
 * the second constant was once placed before the call, where the call's
 * address load overwrote it).  And a long long variable read as an int (its
 * low word) keeps its variable: the remainder once put in its place handed
 * over its high word on the big-endian models. */
#include "out.h"

int r1, r3;
long long big = 1234567890123LL;

int truth(void)
{
    double x, y;
    int a, b, c;
    x = 0.0; y = 1.0;
    a = (x && y) + (x || y) * 2 + !x * 4 + (x ? 8 : 0);
    x = 2.0; y = 3.0;
    b = (x && y) + (x || y) * 2 + !x * 4 + (x ? 8 : 0);
    x = 0.0; y = 0.0;
    c = (x && y) + (x || y) * 2 + !x * 4 + (x ? 8 : 0);
    return a + (b << 8) + (c << 16);
}

int zeros(void)
{
    double x, y;
    x = 0.0;
    r1 = x;
    y = 0.0;
    r3 = x || y;
    return r3;
}

unsigned words(void)
{
    double d = 5.5, e;
    unsigned u;
    u = (unsigned)d;
    e = 0.25;
    u = u * 16 + (unsigned)(e * 4.0);
    d = 0.0;
    e = 0.0;
    return u + (d == e) * 256;
}

int quotients(long long v)
{
    long long q;
    int k = 7;
    q = v / 1000;
    k = k + (int)(q % 10);
    q = v % 977;
    return k * 1000 + (int)q;
}

int narrowcmp(long long v)
{
    long long q;
    int r = 0;
    q = v % 977;
    if ((int)q == 599)
        r = 1;
    q = v / 4096;
    if ((short)q < 0)
        r += 2;
    return r;
}

int main(void)
{
    put_hex(truth());
    put_hex(zeros());
    put_hex(words());
    put_hex(quotients(big));
    put_hex(narrowcmp(big));
    return 0;
}
