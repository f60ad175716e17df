/* Bit-fields of long long containers (an extension to C89 that kxc and the
 * host compiler both take): signed and unsigned fields across the two
 * words of the container, one-bit fields at its ends, whole-width fields,
 * read, written, incremented and compared, in static, automatic and
 * pointed-to structures, beside an ordinary member.  A field narrower than
 * int takes the type int in the host compiler's arithmetic: such fields are
 * converted before they take part in it. */
#include "out.h"

struct wide {
    long long a : 40;
    unsigned long long b : 20;
    long long c : 4;
    int i;
    unsigned long long d : 1;
    long long e : 33;
    unsigned long long f : 30;
};

struct whole {
    unsigned long long u : 64;
    long long top : 1;
    unsigned long long rest : 63;
};

struct wide g;

static void put64(unsigned long long v)
{
    put_hex((unsigned int)(v >> 32));
    put_hex((unsigned int)v);
}

static void step(struct wide *p, long long k)
{
    p->a = p->a * 3 + k;
    p->b += (unsigned long long)k * 5;
    p->c -= 1;
    p->i ^= (int)k;
    p->d = !p->d;
    p->e -= k << 20;
    p->f = (unsigned long long)p->f ^ (unsigned long long)(k * 0x1234567);
}

static unsigned long long sum(const struct wide *p)
{
    return (unsigned long long)p->a + (unsigned long long)p->b * 7 + (unsigned long long)p->c * 0x10000 +
           (unsigned long long)p->d + (unsigned long long)p->e + ((unsigned long long)p->f << 3);
}

int main(void)
{
    struct wide l;
    struct whole w;
    unsigned long long h = 0;
    int i;
    g.a = -549755813888LL; /* the smallest value of 40 bits */
    g.b = 0xFFFFF;
    g.c = 7;
    g.i = 77;
    g.d = 1;
    g.e = 0xFFFFFFFFLL;
    g.f = 0x3FFFFFFF;
    put64((unsigned long long)g.a);
    put64(g.b);
    put64((unsigned long long)g.c);
    put64((unsigned long long)g.e);
    put64(g.f);
    put_hex((unsigned int)g.i);
    l = g;
    for (i = 0; i < 12; i++) {
        step(&l, (long long)i * 1000003 - 5000);
        h = h * 31 + sum(&l);
        if (l.a < 0)
            h ^= 1;
        if (l.c == -2)
            h += 0x100;
        if (l.d)
            h += 0x10000;
    }
    put64(h);
    put64((unsigned long long)l.a);
    put64((unsigned long long)l.e);
    put_hex((unsigned int)l.i);
    w.u = 0xFEDCBA9876543210ULL;
    w.top = -1;
    w.rest = 0x7123456789ABCDEFULL;
    put64(w.u);
    put64((unsigned long long)w.top);
    put64(w.rest);
    w.u = w.u + w.rest;
    w.top = 0;
    w.rest >>= 4;
    put64(w.u);
    put64((unsigned long long)w.top);
    put64(w.rest);
    return (int)(l.c & 0xF);
}
