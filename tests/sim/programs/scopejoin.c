/* A function cut into several optimization scopes: a narrow parameter and a
 * local set in an earlier scope are read after a join in a later one, on
 * every path into the join (the later scope once read them from a register
 * that none of the paths loaded). */
#include "out.h"

volatile int vg = 3;
int sink;
short gs = 7;

int sub8(signed char a, signed char b) { return (signed char)(a - b); }

int joined(int *p, unsigned short u, unsigned int w, signed char c)
{
    int acc = 0, k;
    short local = gs;
    for (k = 0; k < 3; k++) {
        acc += vg * k + u;
        sink ^= acc + c;
    }
    if (acc > 100)
        acc -= *p;
    else
        acc += *p + local;
    sink += acc;
    /* the value of a short-circuit operation as an argument: the paths of
     * both operands meet before the call */
    acc += sub8((gs || vg), c) <= (int)w;
    acc += sub8((vg && gs), c) + local;
    return acc + c;
}

int main(void)
{
    int v = 11;
    gs = 0;
    put_hex(joined(&v, 5, 2, -4));
    gs = 9;
    put_hex(joined(&v, 40, 100, 77));
    vg = 0;
    put_hex(joined(&v, 1, 0, -128));
    put_hex(sink);
    return 0;
}
