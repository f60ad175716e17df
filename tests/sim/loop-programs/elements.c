/* Array elements kept in temporaries across a loop, where something else
 * reaches them: a union member read after stores to the other member's
 * elements, elements read and written around calls (a call may read or
 * write any global element, and the called function writes one itself),
 * and a store through one pointer next to reads through another whose
 * subscripts differ by one: the two pointers are two arrays, one array, or
 * one array one element apart either way. */
#include "out.h"

volatile unsigned int words[] = {1u, 0x80000000u, 0x12345678u, 7u};
volatile int src[] = {0, 1, -1, 127, 128, 255, 256, -128};

union dw {
    double d;
    unsigned int u[2];
};

unsigned int h[3];
int a[40], b[40];

unsigned int mix(unsigned int x, unsigned int v) { return (x ^ v) * 16777619u + (x >> 7); }

void mix_into(int g, unsigned int v) { h[g] = (h[g] ^ v) * 16777619u + (h[g] >> 7); }

/* the double overlaps both words the loop stores */
unsigned int union_words(void)
{
    int i;
    unsigned int t = 11;
    union dw c;
    for (i = 0; i < 4; i++) {
        c.u[0] = words[i];
        c.u[1] = words[i];
        t = t * 31u + (unsigned int)(c.d > 0.0) + (unsigned int)(c.d < 0.0) * 2u;
    }
    return t;
}

/* h[0] twice and h[1] once per iteration, each read passed to a call */
unsigned int around_calls(void)
{
    int i;
    h[0] = h[1] = 1;
    for (i = 0; i < 8; i++) {
        int v = src[i];
        h[0] = mix(h[0], v);
        h[0] = mix(h[0], v + 1);
        h[1] = mix(h[1], v);
    }
    return h[0] ^ (h[1] << 1);
}

/* the called function writes the elements the loop reads */
unsigned int called_writes(void)
{
    int i, j;
    unsigned int all = 0;
    h[0] = h[1] = h[2] = 2166136261u;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++) {
            mix_into(0, src[i] + src[j]);
            mix_into(1, src[i] - src[j]);
            mix_into(2, src[i] & src[j]);
        }
    for (i = 0; i < 3; i++)
        all = all * 7u + h[i];
    return all;
}

/* d[i] is not s[i - 1] of the next iteration unless d is s */
void neighbours(int *d, const int *s, int n)
{
    int i;
    for (i = 1; i < n; i++)
        d[i] = s[i - 1] - 3 * s[i + 1];
}

int main(void)
{
    int i;
    unsigned int t = 0;
    put_hex(union_words());
    put_hex(around_calls());
    put_hex(called_writes());
    for (i = 0; i < 40; i++) {
        a[i] = (i * 37) % 23 - 9;
        b[i] = i * i - 50;
    }
    neighbours(b, a, 38);
    for (i = 0; i < 40; i++)
        t = t * 7u + (unsigned int)b[i];
    put_hex(t);
    neighbours(a, a, 38);
    for (i = 0; i < 40; i++)
        t = t * 5u + (unsigned int)a[i];
    put_hex(t);
    neighbours(a + 1, a, 37);
    for (i = 0; i < 40; i++)
        t = t * 3u + (unsigned int)a[i];
    put_hex(t);
    neighbours(b, b + 1, 37);
    for (i = 0; i < 40; i++)
        t = t * 3u + (unsigned int)b[i];
    put_hex(t);
    return 0;
}
