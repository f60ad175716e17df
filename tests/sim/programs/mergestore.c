/* Constant stores through a pointer that walks an aligned buffer, two bytes
 * or four bytes per step, beside ones that must stay apart: an odd first
 * displacement, a stored variable, a pointer that starts at an unaligned place,
 * a read of the buffer between the two stores, and a pointer that advances by
 * an odd step.  Every buffer is printed byte by byte, so a merged store of the
 * wrong byte order or at the wrong place shows. */
#include "out.h"

short halves[16];
int words[8];
struct rec { int head; unsigned char bytes[24]; } rec;

static void show(const unsigned char *p, int n)
{
    int i;
    unsigned int v = 0;
    for (i = 0; i < n; i++) {
        v = v * 31u + p[i];
        if ((i & 3) == 3) {
            put_hex(v);
            v = 0;
        }
    }
}

void pairs(int n)
{
    char *p = (char *)halves;
    int i;
    for (i = 0; i < n; i++) {
        p[0] = 1;
        p[1] = -2;
        p += 2;
    }
}

void quads(int n)
{
    unsigned char *p = (unsigned char *)words;
    int i;
    for (i = 0; i < n; i++) {
        p[1] = 0x22;
        p[0] = 0x11;
        p[2] = 0x33;
        p[3] = 0x44;
        p += 4;
    }
}

void odd_start(int n)
{
    unsigned char *p = rec.bytes;
    int i;
    for (i = 0; i < n; i++) {
        p[1] = 5;
        p[2] = 6;
        p += 2;
    }
}

void stored_variable(int n, int x)
{
    char *p = (char *)halves;
    int i;
    for (i = 0; i < n; i++) {
        p[0] = 7;
        p[1] = (char)x;
        p += 2;
    }
}

int read_between(int n)
{
    char *p = (char *)halves;
    char *q = (char *)halves + 1;
    int i, s = 0;
    for (i = 0; i < n; i++) {
        p[0] = 9;
        s += *q;
        p[1] = 10;
        p += 2;
        q += 2;
    }
    return s;
}

void odd_step(int n)
{
    char *p = (char *)words;
    int i;
    for (i = 0; i < n; i++) {
        p[0] = 3;
        p[1] = 4;
        p += 3;
    }
}

int main(void)
{
    pairs(8);
    show((const unsigned char *)halves, 32);
    quads(8);
    show((const unsigned char *)words, 32);
    odd_start(10);
    show(rec.bytes, 24);
    stored_variable(5, 300);
    show((const unsigned char *)halves, 32);
    put_hex((unsigned int)read_between(16));
    show((const unsigned char *)halves, 32);
    odd_step(9);
    show((const unsigned char *)words, 32);
    return 0;
}
