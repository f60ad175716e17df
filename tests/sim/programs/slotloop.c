/* Frame slots stored in a loop and read there through other names: a
 * structure whose members are set and which is then copied as a whole
 * (the copy reads the structure's slot, the stores name its members), a
 * union copied after a store to its double member, and the high word of a
 * long long counter stored on every iteration and tested for the loop's
 * end.  None of the reads may leave the loop for its preheader (with the
 * low-level loop-invariant motion the first gave h from the first values
 * only and the last never ended). */
#include "out.h"

struct two { unsigned int a, b; };
union dw { double d; unsigned int u[2]; };
unsigned int vals[] = {1u, 2u, 3u, 4u};
volatile double dvals[] = {0.5, -1.0, 2.25, 3.0};
int g = 1;

static unsigned int copies(void)
{
    int i;
    unsigned int h = 0;
    struct two c, e;
    for (i = 0; i < 4; i++) {
        e.a = vals[i];
        e.b = 0;
        c = e;
        h = h * 10u + c.a;
    }
    return h;
}

static unsigned int unions(void)
{
    int i;
    unsigned int h = 7;
    union dw c, e;
    for (i = 0; i < 4; i++) {
        e.d = dvals[i];
        c = e;
        h = h * 31u + (c.u[0] ^ c.u[1]);
    }
    return h;
}

static int countdown(void)
{
    long long l;
    int a[1], n, steps = 0;
    if (g <= 0)
        for (n = 0; n < 3; n++)
            a[0] = 9;
    for (l = 1; l >= 0; l -= 1)
        steps++;
    return steps;
}

int main(void)
{
    unsigned int h = copies();
    put_hex(h);
    put_hex(unions());
    put_hex((unsigned int)countdown());
    return h != 1234u;
}
