/* Local structures whose addresses go to called functions: one at the
 * bottom of the frame (its address is the stack pointer itself), others
 * above it, with bit-fields read and written in place. */
#include "out.h"

struct pair {
    int x;
    int y;
};

struct bits {
    unsigned int a : 3;
    int c : 5;
    unsigned int d : 9;
};

void step(struct pair *p)
{
    p->x++;
    p->y += 2;
}

void turn(struct bits *p)
{
    p->a++;
    p->c -= 3;
    p->d ^= 0x155;
}

/* the only local in memory: its address is the frame's base */
int alone(void)
{
    struct pair l;
    int k;
    l.x = 3;
    l.y = 10;
    for (k = 0; k < 3; k++)
        step(&l);
    return l.x * 256 + l.y;
}

int main(void)
{
    int k, n = 0;
    struct pair l;
    struct bits b;
    l.x = 5;
    l.y = -4;
    b.a = 6;
    b.c = 7;
    b.d = 300;
    for (k = 0; k < 4; k++) {
        step(&l);
        turn(&b);
        n = n * 7 + l.y + b.c;
    }
    put_hex(alone());
    put_hex(l.x * 65536 + l.y);
    put_hex(b.a);
    put_hex(b.c);
    put_hex(b.d);
    put_hex(n);
    return b.c < 0;
}
