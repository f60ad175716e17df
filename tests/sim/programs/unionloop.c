/* Union members read in a loop that stores into another member they
 * overlap: an array member read after a store to a scalar one, a scalar
 * read after stores to array elements, a nested structure's array beside a
 * word, and a word read after a whole-union copy.  None of the reads may
 * leave the loop.  Every value printed is the same in both byte orders. */
#include "out.h"

volatile double vals[] = {0.0, 1.0, -1.5, 3.25};
volatile unsigned int words[] = {1u, 0x80000000u, 0x12345678u, 7u};

union dw {
    double d;
    unsigned int u[2];
};
union hb {
    unsigned int w;
    struct {
        unsigned char b[4];
    } s;
};

int main(void)
{
    int i;
    unsigned int h = 11;
    union dw c, e;
    union hb x, y;
    for (i = 0; i < 4; i++) {
        c.d = vals[i];
        h = (h ^ c.u[0] ^ c.u[1]) * 16777619u;
    }
    put_hex(h);
    for (i = 0; i < 4; i++) {
        c.u[0] = words[i];
        c.u[1] = words[i];
        h = h * 31u + (unsigned int)(c.d > 0.0) + (unsigned int)(c.d < 0.0) * 2u;
    }
    put_hex(h);
    for (i = 0; i < 4; i++) {
        x.w = words[i];
        h = h * 31u + x.s.b[0] + x.s.b[3];
    }
    put_hex(h);
    y.w = 5;
    x.w = 0x01000001u;
    for (i = 0; i < 4; i++) {
        x.s.b[1] = (unsigned char)i;
        x.s.b[2] = (unsigned char)i;
        h = h * 31u + x.w;
        e.d = vals[i];
        c = e;
        h = h * 31u + (c.u[0] ^ c.u[1]);
    }
    put_hex(h + y.w);
    return 0;
}
