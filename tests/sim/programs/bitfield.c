/* Bit-fields: signed and unsigned, read, written, incremented, across
 * storage units, in a structure passed by pointer and by value. */
#include "out.h"

struct flags {
    unsigned int a : 3;
    unsigned int b : 5;
    int c : 4;
    unsigned int d : 12;
    int e : 7;
    unsigned int f : 1;
};

struct flags g;

void bump(struct flags *p)
{
    p->a++;
    p->b += 7;
    p->c--;
    p->d ^= 0x5a5;
    p->e -= 9;
    p->f = !p->f;
}

unsigned int pack(const struct flags *p)
{
    return (unsigned int)p->a + p->b * 8u + (unsigned int)(p->c + 8) * 256u + p->d * 4096u + (unsigned int)(p->e + 64) * 3u +
           p->f * 0x80000000u;
}

/* Fields of a structure passed by value: read from the parameter's place in
 * the caller's frame, and one written there and read back. */
struct byval {
    signed f : 14;
    unsigned int g;
    unsigned int u : 5;
    int s : 9;
    unsigned int w : 18;
};

struct byval bv = {-5, 7u, 19, -200, 0x2ABCD};

int read_fields(struct byval p) { return p.f * 1000 + p.s + (int)p.u * 7 + (int)(p.w >> 4) + (int)p.g; }

int write_field(struct byval p, int v)
{
    p.s = v;
    p.u += 3;
    return p.s * 100 + (int)p.u;
}

int main(void)
{
    int i;
    unsigned int h = 0;
    struct flags l;
    g.a = 5;
    g.b = 30;
    g.c = -3;
    g.d = 4000;
    g.e = 60;
    g.f = 1;
    l = g;
    for (i = 0; i < 20; i++) {
        bump(&l);
        h = h * 31 + pack(&l);
        if (l.c < 0)
            h ^= 0x100;
        if (l.e > 10)
            h += 3;
    }
    put_hex(h);
    put_hex(pack(&g));
    put_hex((unsigned int)read_fields(bv));
    put_hex((unsigned int)write_field(bv, -77));
    return l.a + l.c;
}
