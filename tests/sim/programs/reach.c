/* Accesses beyond the short displacements and values that travel on the
 * stack: members and elements far from their base (through a pointer, in a
 * global, long long words past the reach of the first), long long arguments
 * and results, locals read while a call's arguments are being pushed, and
 * long long values narrowed to int with the conversion left implicit. */
#include "out.h"

struct far {
    char pad[70];
    char c;
    short s;
    int i;
    long long w;
    char tail[200];
    long long last;
};

struct far g;
long long table[9] = {1, -2, 3, -4, 0x123456789LL, -0x123456789LL, 7, 8, 9};

int six(int a, int b, int c, int d, int e, int f) { return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f; }
void take(int *p) { *p += 1; }
void put64(long long v)
{
    put_hex((unsigned int)(v >> 32));
    put_hex((unsigned int)v);
}
long long pick(long long a, int k, long long b) { return k ? a - b : b + a; }
unsigned int low(unsigned long long v)
{
    unsigned int r = v;
    return r;
}
unsigned int low_returned(unsigned long long v) { return v; }

void fill(struct far *p, int k)
{
    p->c = (char)(k + 1);
    p->s = (short)(k * 300);
    p->i = k * 70000;
    p->w = (long long)k << 40 | (unsigned int)k;
    p->tail[150] = (char)k;
    p->last = -(long long)k * 1000000007LL;
}

/* a local far beyond the short displacements from the stack pointer */
void local_far(void)
{
    struct far f;
    fill(&f, 3);
    put_hex(f.c + f.s + f.i + f.tail[150]);
    put64(f.w);
    put64(f.last);
}

int main(void)
{
    int l1 = 5, l2 = 6, i;
    take(&l1);
    take(&l2);
    local_far();
    fill(&g, 9);
    put_hex(g.c + g.s + g.i + g.tail[150]);
    put64(g.w + g.last);
    put_hex(six(1, 2, 3, 4, l1, l2));
    for (i = 0; i < 9; i++)
        put64(pick(table[i], i & 1, table[8 - i]) << (i * 7));
    put64(table[l1 - 2] >> l2);
    put_hex(low(table[4] + table[5] + 0x100000003LL));
    put_hex(low_returned(table[4] * 3));
    return 0;
}
