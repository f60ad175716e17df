/* Stores through pointers that the alias classes must not rule out: an
 * address that leaves the function through a call (by itself, in a pointer,
 * in a structure), through an integer, by a return, a pointer parameter
 * that may hold a global's or another parameter's address, a pointer kept
 * in memory behind another pointer, static pointers whose initializers
 * name several objects, and a pointer member a structure copy through a
 * pointer sets.  Each read after the store must see it. */
#include "out.h"

static int *saved;
static long saved_int;
static int gx, gy;
struct holder {
    int *p;
    int pad;
};

static void keep(int *p) { saved = p; }
static void keep_holder(struct holder *h) { saved = h->p; }
static void keep_int(long v) { saved_int = v; }

static int through_call(void)
{
    int b = 1;
    keep(&b);
    b = 2;
    *saved = 5;
    return b;
}

static int through_pointer_value(void)
{
    int b = 1, *p = &b;
    keep(p);
    b = 3;
    *saved += 4;
    return b;
}

static int through_structure(void)
{
    int b = 1;
    struct holder h;
    h.p = &b;
    h.pad = 0;
    keep_holder(&h);
    b = 6;
    *saved = 8;
    return b;
}

static int through_integer(void)
{
    int b = 1;
    long v = (long)&b;
    keep_int(v);
    b = 2;
    *(int *)saved_int = 11;
    return b;
}

static int laundered(int c)
{
    int a = 1, b = 2;
    long v = c ? (long)&a : (long)&b;
    int *p = (int *)v;
    a = 3;
    b = 4;
    *p = 12;
    return a * 100 + b;
}

static int *returned(void)
{
    static int z;
    z = 1;
    return &z;
}

static int through_return(void)
{
    int *p = returned();
    int *q = returned();
    *p = 5;
    *q += 2;
    return *p;
}

static int parameter(int *q)
{
    gx = 1;
    *q = 4;
    return gx;
}

static int two_parameters(int *a, int *b)
{
    *a = 1;
    *b = 2;
    return *a;
}

static void store_behind(int **pp, int *v) { *pp = v; }

static int pointer_in_memory(void)
{
    int a = 1, b = 2, *p = &a;
    store_behind(&p, &b);
    b = 3;
    *p = 9;
    return a * 10 + b;
}

static int table(int c)
{
    static int *tab[2] = {&gx, &gy};
    gx = 1;
    gy = 2;
    *tab[c] = 9;
    return gx * 10 + gy;
}

static int s1, s2;

static int static_start(int c)
{
    static int *sp = &s1;
    int r;
    s1 = 1;
    s2 = 2;
    *sp += 10;
    r = s1 * 100 + s2;
    if (c)
        sp = &s2;
    return r;
}

struct link {
    int *p;
    int pad;
};

static int copied(int c)
{
    int a = 1, b = 2;
    struct link t, u, *q = &t;
    t.p = &a;
    t.pad = 0;
    u.p = &b;
    u.pad = 0;
    if (c)
        *q = u;
    b = 3;
    *t.p = 7;
    return a * 10 + b;
}

/* statics that start from a list initializer: each pointer member takes
 * the element at its own place, a union's pointers share theirs, and a
 * nested list keeps its pointers unknown */
int ix, iy, iz;
struct ptrs {
    int *a;
    int *b;
};
int init_member(int c)
{
    static struct ptrs s = {&ix, &iy};
    int *q = c ? s.a : s.b;
    ix = 1;
    iy = 2;
    *q = 7;
    return ix * 10 + iy;
}
int init_flat(void)
{
    static struct {
        int n;
        int *a, *b;
    } v = {1, &ix, &iz};
    ix = 1;
    iz = 2;
    *v.b = 9;
    return ix * 100 + iz * 10 + v.n;
}
int init_union(void)
{
    static union {
        int *a;
        int *b;
    } u = {&iy};
    iy = 3;
    *u.b = 4;
    return iy * 10 + (u.a == &iy);
}
int init_nested(void)
{
    static struct {
        int n;
        struct ptrs p;
    } w = {1, {&iy, &iz}};
    iz = 5;
    *w.p.b = 6;
    return iz * 10 + w.n;
}
int init_array(int c)
{
    static int *t[3] = {&ix, 0, &iz};
    ix = 1;
    iz = 2;
    *t[c] = 8;
    return ix * 10 + iz;
}

/* a structure copy: each pointer member of the copy holds what the
 * source's member at its place held */
int copy_pairs(int c)
{
    struct ptrs s, t;
    s.a = &ix;
    s.b = c ? &iy : &iz;
    t = s;
    ix = 1;
    iy = 2;
    iz = 3;
    *t.b = 9;
    *t.a += 4;
    return ix * 100 + iy * 10 + iz;
}

int main(void)
{
    put_str("through_call ");
    put_hex((unsigned)through_call());
    put_str("through_pointer_value ");
    put_hex((unsigned)through_pointer_value());
    put_str("through_structure ");
    put_hex((unsigned)through_structure());
    put_str("through_integer ");
    put_hex((unsigned)through_integer());
    put_str("laundered0 ");
    put_hex((unsigned)laundered(0));
    put_str("laundered1 ");
    put_hex((unsigned)laundered(1));
    put_str("through_return ");
    put_hex((unsigned)through_return());
    put_str("parameter ");
    put_hex((unsigned)parameter(&gx));
    {
        int v = 0;
        put_str("two_parameters ");
    put_hex((unsigned)two_parameters(&v, &v));
    }
    put_str("pointer_in_memory ");
    put_hex((unsigned)pointer_in_memory());
    put_str("table0 ");
    put_hex((unsigned)table(0));
    put_str("table1 ");
    put_hex((unsigned)table(1));
    put_str("static_start0 ");
    put_hex((unsigned)static_start(1));
    put_str("static_start1 ");
    put_hex((unsigned)static_start(0));
    put_str("copied0 ");
    put_hex((unsigned)copied(0));
    put_str("copied1 ");
    put_hex((unsigned)copied(1));
    put_str("init_member0 ");
    put_hex((unsigned)init_member(0));
    put_str("init_member1 ");
    put_hex((unsigned)init_member(1));
    put_str("init_flat ");
    put_hex((unsigned)init_flat());
    put_str("init_union ");
    put_hex((unsigned)init_union());
    put_str("init_nested ");
    put_hex((unsigned)init_nested());
    put_str("init_array0 ");
    put_hex((unsigned)init_array(0));
    put_str("init_array2 ");
    put_hex((unsigned)init_array(2));
    put_str("copy_pairs0 ");
    put_hex((unsigned)copy_pairs(0));
    put_str("copy_pairs1 ");
    put_hex((unsigned)copy_pairs(1));
    return 0;
}
