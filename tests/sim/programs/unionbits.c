/* Static unions whose first member is a bit-field, given a value wider
 * than the field: the field keeps its own bits (read back through the same
 * member, so that the bit order of the storage unit does not matter), beside
 * a structure of bit-fields and a union of one narrow field. */
#include "out.h"

struct pair {
    unsigned a : 23;
    unsigned b : 5;
};
union wide {
    unsigned f0 : 23;
    int f3;
};
union narrow {
    signed int s : 4;
    unsigned char c;
};

struct pair t = {4294967289UL, 33};
union wide g = {4294967289UL};
union wide h = {5};
union narrow n = {-3};
union narrow m[2] = {{7}, {-8}};

int main(void)
{
    put_hex(t.a);
    put_hex(t.b);
    put_hex(g.f0);
    put_hex(h.f0);
    put_hex((unsigned int)n.s);
    put_hex((unsigned int)(m[0].s * 16 + m[1].s));
    return 0;
}
