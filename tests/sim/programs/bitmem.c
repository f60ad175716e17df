/* One-bit fields set, cleared, toggled, copied and tested in place in
 * memory: in a static, through a pointer, in a local on the stack, beyond
 * the reach of a short displacement (also in a large frame), and in an
 * array walked by index. */
#include "out.h"

struct bits {
    unsigned int a : 1;
    unsigned int b : 1;
    int s : 1;
    unsigned int mid : 4;
    unsigned int z : 1;
    unsigned int hi : 1;
};

struct far {
    char pad[5000];
    struct bits f;
};

struct bits g;
struct far gfar;
struct bits arr[6];

unsigned int word(const struct bits *p)
{
    return p->a | p->b << 1 | (p->s & 1) << 2 | p->mid << 3 | p->z << 7 | p->hi << 8;
}

void flip(struct bits *p, int on)
{
    p->a = 1;
    p->b = 0;
    p->z = !p->z;
    p->hi = on;
    if (p->a && !p->b)
        p->mid += 3;
}

int count(struct far *q, int n)
{
    int i, c = 0;
    for (i = 0; i < n; i++) {
        q->f.z = i & 1;
        q->f.hi = q->f.z;
        if (q->f.hi)
            c++;
    }
    return c;
}

/* the local's bits lie past the reach of the stack pointer's displacement */
unsigned int deep(int n)
{
    volatile char pad[4200];
    struct bits l = {0, 0, 0, 0, 0, 0};
    pad[n] = (char)n;
    l.z = 1;
    l.a = n & 1;
    if (l.z)
        l.hi = !l.a;
    return word(&l) + (unsigned int)pad[n];
}

int main(void)
{
    struct bits l = {0, 1, 0, 5, 0, 0};
    int i;
    g.b = 1;
    flip(&g, 1);
    put_hex(word(&g));
    flip(&l, 0);
    l.s = -1;
    put_hex(word(&l));
    l.s = 0;
    put_hex(word(&l));
    gfar.f.b = 1;
    flip(&gfar.f, 1);
    put_hex(word(&gfar.f));
    put_hex((unsigned int)count(&gfar, 7));
    put_hex(word(&gfar.f));
    for (i = 0; i < 6; i++) {
        arr[i].a = i & 1;
        arr[i].hi = (i >> 1) & 1;
        if (arr[i].a)
            arr[i].z = 1;
    }
    for (i = 0; i < 6; i++)
        put_hex(word(&arr[i]) + (unsigned int)i * 0x100000u);
    put_hex(deep(3));
    put_hex(deep(4));
    return (int)(word(&g) & 0x7f);
}
