/* Tests and stores of several bit-fields of one storage unit: fields inside
 * one byte, across the byte boundary of a halfword and across the halfword
 * boundary of a word, signed fields, halfword and byte units, a volatile
 * unit, chained stores of 0 and 1, |= 1 and &= 0 on one-bit fields, fields
 * inverted, runs of |= and &= on a variable, and the value of a one-bit field
 * compared with 1.  Every field takes many values. */
#include "out.h"

struct w {
    unsigned int a : 1;
    unsigned int b : 1;
    unsigned int c : 2;
    unsigned int d : 4; /* bits 4-7 */
    unsigned int e : 8; /* bits 8-15 */
    unsigned int f : 1; /* bit 16 */
    unsigned int g : 7;
    unsigned int h : 8;
};

struct sg {
    int x : 3;
    int y : 5;
    int z : 1;
    int q : 7;
    int r : 16;
};

struct hw {
    unsigned short p : 1;
    unsigned short q : 7;
    unsigned short r : 1;
    unsigned short s : 7;
};

struct by {
    unsigned char m : 1;
    unsigned char n : 1;
    unsigned char o : 1;
    unsigned char k : 5;
};

struct w W;
struct sg S;
struct hw H;
struct by B, C;
volatile struct w V;
unsigned int seed = 12345u;
unsigned char flags;
unsigned short mode;

static unsigned int next(void)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

static unsigned int tests(void)
{
    unsigned int m = 0;
    if (W.a == 1) m |= 1u << 0;
    if (W.a != 0 || W.b != 0) m |= 1u << 1;
    if (W.a != 0 && W.b != 0) m |= 1u << 2;
    if (W.a == 1 && W.b == 0) m |= 1u << 3;
    if (W.d != 0 || W.e != 0) m |= 1u << 4;      /* bits 4-15 */
    if (W.e != 0 || W.f != 0) m |= 1u << 5;      /* bits 8-16 */
    if (W.c == 2) m |= 1u << 6;
    if (W.e == 0) m |= 1u << 7;
    if (W.h != 0) m |= 1u << 8;
    if ((W.a | W.b) != 0) m |= 1u << 9;
    if ((W.a & W.b) != 0) m |= 1u << 10;
    if (W.c != 0 || W.d != 0 || W.g != 0) m |= 1u << 11;
    if (S.x != 0) m |= 1u << 12;
    if (S.y == 0) m |= 1u << 13;
    if (S.x != 0 || S.y != 0) m |= 1u << 14;
    if (S.z != 0 && S.x != 0) m |= 1u << 15;
    if (S.q != 0 || S.r != 0) m |= 1u << 16;
    if (H.p != 0 || H.r != 0) m |= 1u << 17;
    if (H.q != 0 || H.s != 0) m |= 1u << 18;
    if (H.p == 1 && H.r == 1) m |= 1u << 19;
    if (B.m != 0 && B.n != 0 && B.o != 0) m |= 1u << 20;
    if (V.a != 0 || V.b != 0) m |= 1u << 21;
    if (V.e != 0) m |= 1u << 22;
    if (W.d == 9 || W.g == 3) m |= 1u << 23;
    m += (unsigned int)(W.a == 1) << 24;
    return m;
}

static unsigned int stores(unsigned int v)
{
    unsigned int x;
    B.m = B.n = B.o = v & 1;
    x = B.k * 3u + B.m + B.n * 2u;
    W.a = W.b = 1;
    x = x * 7u + W.a + W.b + W.c;
    W.a = W.b = 0;
    x = x * 7u + W.a + W.b + W.d;
    H.p = H.r = 1;
    x = x * 7u + H.q + H.s + H.p;
    C.n |= 1;
    C.o &= 0;
    W.g = ~W.g;
    S.x = ~S.x;
    H.q = ~H.q;
    x = x * 7u + W.g + (unsigned int)(S.x + 4) + H.q;
    flags = (unsigned char)v;
    flags |= 0x0F;
    flags |= 0x30;
    x = x * 7u + flags;
    flags |= 0x0F;
    flags |= 0xF0;
    mode = (unsigned short)(v >> 3);
    mode &= 0xFF0F;
    mode &= 0x0FFF;
    x = x * 7u + flags + mode;
    x = x * 7u + C.m + C.n * 2u + C.o * 4u + C.k * 8u;
    return x;
}

int main(void)
{
    unsigned int sum = 0;
    int i;
    for (i = 0; i < 300; ++i) {
        unsigned int r = next();
        W.a = r; W.b = r >> 1; W.c = r >> 2; W.d = (i & 3) ? r >> 4 : 0; W.e = (i & 5) ? r >> 8 : 0;
        W.f = r >> 16; W.g = (i & 6) ? r >> 17 : 3; W.h = (i % 3) ? r >> 5 : 0;
        r = next();
        S.x = (int)r; S.y = (i & 1) ? (int)(r >> 3) : 0; S.z = (int)(r >> 8); S.q = (i & 2) ? (int)(r >> 9) : 0;
        S.r = (i & 4) ? (int)(r >> 2) : 0;
        r = next();
        H.p = r; H.q = (i & 1) ? r >> 1 : 0; H.r = r >> 8; H.s = (i & 2) ? r >> 9 : 0;
        B.m = r >> 3; B.n = r >> 4; B.o = r >> 5; B.k = r >> 6;
        C.m = r >> 12; C.n = r >> 13; C.o = r >> 14; C.k = r >> 15;
        V.a = r >> 7; V.b = r >> 9; V.e = (i & 1) ? r >> 11 : 0;
        sum = sum * 31u + tests();
        sum = sum * 31u + stores(r);
    }
    put_hex(sum);
    put_hex(W.a | W.b << 1 | W.c << 2 | W.d << 4 | W.e << 8);
    return 0;
}
