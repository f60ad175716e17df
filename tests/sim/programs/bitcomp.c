/* Bit-fields compared with constants, as branch conditions and as values:
 * fields inside a byte, across a byte into a halfword, in the upper and
 * lower parts of a word, one-bit fields, signed fields against negative
 * constants, constants the field cannot hold, and a volatile container. */
#include "out.h"

struct s {
    unsigned int a : 3;
    unsigned int b : 5;
    int c : 4;
    unsigned int d : 12;
    unsigned int f : 1;
    int g : 1;
    unsigned int h : 6;
};

struct w {
    unsigned short p : 4;
    unsigned short q : 8;
    unsigned short r : 4;
    unsigned char t : 1;
    signed char u : 7;
};

volatile struct s vs;

unsigned int test(struct s *p, struct w *q)
{
    unsigned int m = 0;
    if (p->a == 5) m |= 1u << 0;
    if (p->b != 17) m |= 1u << 1;
    if (p->c == -3) m |= 1u << 2;
    if (p->c == -8) m |= 1u << 3;
    if (p->d == 0xabc) m |= 1u << 4;
    if (p->f) m |= 1u << 5;
    if (p->f == 1) m |= 1u << 6;
    if (p->f != 0) m |= 1u << 7;
    if (p->g == -1) m |= 1u << 8;
    if (p->g == 0) m |= 1u << 9;
    if (p->h == 63) m |= 1u << 10;
    if (p->a == 8) m |= 1u << 11; /* never: a holds 0..7 */
    if (p->c != 9) m |= 1u << 12; /* always: c holds -8..7 */
    if (q->q == 0xa5) m |= 1u << 13;
    if (q->p != 3) m |= 1u << 14;
    if (q->t == 0) m |= 1u << 15;
    if (q->u == -64) m |= 1u << 16;
    if (q->r == 15) m |= 1u << 17;
    m |= (unsigned int)(p->b == 17) << 18;
    m |= (unsigned int)(p->f == 0) << 19;
    m |= (unsigned int)(q->q != 0x5a) << 20;
    if (5 == p->a) m |= 1u << 21;
    if (vs.d == 0x123) m |= 1u << 22;
    if (vs.f != 1) m |= 1u << 23;
    return m;
}

int main(void)
{
    struct s x;
    struct w y;
    int i;
    unsigned int h = 0;
    x.a = 5; x.b = 17; x.c = -3; x.d = 0xabc; x.f = 1; x.g = -1; x.h = 63;
    y.p = 3; y.q = 0xa5; y.r = 15; y.t = 0; y.u = -64;
    vs.d = 0x123;
    vs.f = 0;
    put_hex(test(&x, &y));
    for (i = 0; i < 40; i++) {
        x.a += 3; x.b += 5; x.c -= 1; x.d += 0x111; x.f ^= 1; x.g = ~x.g; x.h += 9;
        y.p += 1; y.q += 0x25; y.r -= 2; y.t = !y.t; y.u -= 13;
        vs.d += 0x93; vs.f = i & 1;
        h = h * 3 + test(&x, &y);
    }
    put_hex(h);
    return 0;
}
