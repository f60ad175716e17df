/* Integer promotions of bit-fields: an unsigned bit-field narrower than
 * int promotes to int, one as wide as int stays unsigned. */
#include "out.h"

struct x {
    unsigned u : 7;
    unsigned w : 31;
    unsigned full : 32;
    int s : 5;
    unsigned char c : 3;
};
struct x b;

void check(const char *name, int ok)
{
    put_str(name);
    put_str(ok ? " ok\n" : " wrong\n");
}

int main(void)
{
    struct x *p = &b;
    int k = 3;
    b.u = 61;
    b.w = 5;
    b.full = 5;
    b.s = -3;
    b.c = 2;
    check("minus", b.u - 62 > 0 ? 0 : 1);
    check("compare", b.u < -1 ? 0 : 1);
    check("wide", b.w - 6 < 0);
    check("full", b.full - 6 > 0);
    check("pointer", p->u - 62 < 0);
    check("negate", -b.u < 0);
    check("complement", ~b.u < 0);
    check("conditional", (k ? b.u : -1) - 62 < 0);
    check("divide", (b.u - 62) / 2 == 0 && b.u / -2 == -30);
    check("char field", b.c - 3 < 0);
    check("signed", b.s < 0);
    b.u /= -2;
    check("compound", b.u == (unsigned)(-30 & 0x7f));
    check("size", sizeof(b.u - 1) == sizeof(int));
    /* bitwise operations and comparisons of narrow fields with each other
     * and with constants: int results whatever the operation's own type */
    b.u = 61;
    b.c = 6;
    check("and int", (b.u & b.c) - 5 < 0);
    check("or int", (b.u | b.c) - 64 < 0);
    check("xor compare", (b.u ^ b.c) == 59 && b.u > 60 && b.c <= 6);
    b.s = b.u & b.c;
    check("and stored", b.s == 4);
    k = b.u | 2;
    check("or stored", k == 63);
    check("size of and", sizeof(b.u & b.c) == sizeof(int));
    return 0;
}
