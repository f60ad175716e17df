/* Chained stores to several bit-fields of one byte, halfword and word, each
 * a read-modify-write of the same unit, then a store that rewrites one of
 * them: a value of the unit loaded before the other fields were stored must
 * not stand for the unit after them. */
#include "out.h"

struct by {
    unsigned char m : 1;
    unsigned char n : 1;
    unsigned char o : 1;
    unsigned char k : 5;
};

struct hw {
    unsigned short p : 3;
    unsigned short q : 6;
    unsigned short r : 7;
};

struct wd {
    unsigned int a : 5;
    unsigned int b : 11;
    unsigned int c : 9;
    unsigned int d : 7;
};

struct by B;
struct hw H;
struct wd W;

static void bytes(unsigned int v)
{
    B.m = B.n = B.o = v & 1;
    B.o &= 0;
}

static void bytes2(unsigned int v)
{
    B.k = v;
    B.m = v >> 5;
    B.n = v >> 6;
    B.k += 3;
}

static void halves(unsigned int v)
{
    H.p = H.q = H.r = v;
    H.q ^= 5;
}

static void words(unsigned int v)
{
    W.a = v;
    W.b = v >> 3;
    W.c = v >> 7;
    W.d = v >> 2;
    W.a |= 16;
    W.c += W.a;
}

int main(void)
{
    unsigned int v, sum = 0;
    for (v = 0; v < 300; v += 7) {
        bytes(v);
        sum = sum * 31u + (B.m | B.n << 1 | B.o << 2 | B.k << 3);
        bytes2(v);
        sum = sum * 31u + (B.m | B.n << 1 | B.o << 2 | B.k << 3);
        halves(v);
        sum = sum * 31u + (H.p | H.q << 3 | H.r << 9);
        words(v);
        sum = sum * 31u + (W.a ^ W.b << 5 ^ W.c << 16 ^ W.d << 25);
    }
    put_hex(sum);
    put_hex(B.m | B.n << 1 | B.o << 2 | B.k << 3);
    put_hex(H.p | H.q << 3 | H.r << 9);
    put_hex(W.a | W.b << 5 | W.c << 16 | W.d << 25);
    return 0;
}
