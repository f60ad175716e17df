/* Initialized local aggregates: each takes its initial value from its own
 * piece of constant data, read at offsets from that piece's address; two
 * pieces are not where the distance of their places in the constant area
 * says, and a piece nothing reads any more is not written out. */
#include "out.h"

struct c1 { char a; };
struct c3 { char a[3]; };
struct d16 { int w[3]; char c; };
struct s8 { char s[8]; };

static unsigned int mix(const unsigned char *p, int n, unsigned int h)
{
    while (n-- > 0)
        h = (h ^ *p++) * 16777619u;
    return h;
}

int main(void)
{
    struct c1 c = {'a'};
    struct c3 t = {{'p', 'q', 'r'}};
    struct d16 d = {{0x11223344, 0x55667788, 0x0a0b0c0d}, 5};
    struct s8 s = {{'w', 'x', 'y', 'z', 1, 2, 3, 4}};
    unsigned int h = 1;
    h = mix((const unsigned char *)&c, sizeof c, h);
    h = mix((const unsigned char *)&t, sizeof t, h);
    h = mix((const unsigned char *)&s, sizeof s, h);
    h = (h ^ (unsigned int)d.w[0]) * 16777619u;
    h = (h ^ (unsigned int)d.w[2]) * 16777619u;
    put_hex(h);
    put_hex((unsigned int)(c.a + t.a[0] * 256 + t.a[2] * 65536));
    put_hex((unsigned int)d.w[1] ^ (unsigned int)d.c);
    return 0;
}
