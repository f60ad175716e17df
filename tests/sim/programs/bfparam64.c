/* A signed bit-field of a structure parameter passed by value, widened to
 * long long while the arguments of a 64-bit routine are being pushed: on a
 * little-endian model the field lies in the last byte of the parameter's
 * word, and the displacement from the moved stack pointer must grow by
 * that byte in place (an addition of the two displacements asked for a
 * register that the frame access did not have). */
#include "out.h"

struct S {
    signed f0 : 2;
    int f1 : 1;
    unsigned u : 3;
};

int r = 5;
long long big = -1;

void positive(struct S p) { r = (long long)p.f0 > 0; }
void negative(struct S p) { r = 0LL < p.f0; }
void above(struct S p) { r = (long long)p.f1 >= big; }
void unsign(struct S p) { r = (long long)p.u > 2; }
long long widened(struct S p) { return (long long)p.f0 * 3 + p.f1; }

int main(void)
{
    struct S s;
    s.f0 = -1;
    s.f1 = 0;
    s.u = 5;
    positive(s);
    put_hex(r);
    s.f0 = 1;
    negative(s);
    put_hex(r);
    s.f1 = -1;
    above(s);
    put_hex(r);
    unsign(s);
    put_hex(r);
    put_hex((unsigned)widened(s));
    s.f0 = -2;
    positive(s);
    put_hex(r);
    put_hex((unsigned)(widened(s) >> 32));
    return 0;
}
