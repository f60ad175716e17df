/* A read of one union member followed by a store to another member that
 * shares its bytes: the value read must stay the one before the store, for
 * a local union, a global one, elements of an array of unions (named by a
 * variable or by a constant) and a union inside a structure.  Members that
 * do not overlap keep their own values. */
#include "out.h"

typedef union { float f; unsigned int u; } fbits;
typedef union { int i; unsigned int u; } ibits;

struct holder {
    unsigned int tag;
    fbits b;
    unsigned int tail;
};

fbits gb;
ibits gi;
fbits ga[3];
struct holder gh;

unsigned int local_float(float x, float y)
{
    fbits b;
    unsigned int s;
    b.f = x;
    s = b.u >> 4;
    b.f = y;
    return s ^ b.u;
}

unsigned int local_int(int x, int y)
{
    ibits b;
    unsigned int s;
    b.i = x;
    s = b.u >> 4;
    b.i = y;
    return s + (b.u >> 8);
}

unsigned int global_float(float x)
{
    unsigned int s;
    s = gb.u >> 4;
    gb.f = x;
    return s;
}

unsigned int global_int(int x)
{
    unsigned int s;
    s = gi.u >> 3;
    gi.i = x;
    return s * 5;
}

unsigned int array_elem(int k, float x)
{
    unsigned int s;
    s = ga[k].u >> 4;
    ga[k].f = x;
    return s;
}

unsigned int array_local(int k, float x)
{
    fbits a[3];
    unsigned int s;
    a[0].f = 1.0f;
    a[1].f = -3.5f;
    a[2].f = 0.25f;
    s = a[k].u >> 4;
    a[k].f = x;
    return s ^ (a[k].u >> 12);
}

unsigned int in_struct(float x)
{
    unsigned int s;
    s = gh.b.u >> 4;
    gh.b.f = x;
    return s + gh.tag + gh.tail;
}

unsigned int local_struct(float x, float y)
{
    struct holder h;
    unsigned int s, t;
    h.tag = 7;
    h.b.f = x;
    h.tail = 9;
    s = h.b.u >> 4;
    t = h.tag;
    h.b.f = y;
    h.tag = 11;
    return s + t * 3 + h.tail + (h.b.u >> 20);
}

unsigned int whole_copy(float x)
{
    fbits b, c;
    unsigned int s;
    b.f = x;
    c.f = -x;
    s = b.u >> 4;
    b = c;
    return s ^ b.u;
}

unsigned int arms_local(int c, float x, float y)
{
    fbits b;
    unsigned int s;
    b.f = 1.0f;
    if (c) {
        b.f = x;
        s = b.u >> 4;
    } else {
        b.f = y;
        s = 3;
    }
    return s + (b.u >> 20);
}

unsigned int arms_global(int c, float x, float y)
{
    unsigned int s;
    if (c) {
        gb.f = x;
        s = gb.u >> 4;
    } else {
        gb.f = y;
        s = 5;
    }
    return s;
}

unsigned int arm_over(int c, float x, float y)
{
    unsigned int s;
    s = 0;
    gb.f = x;
    if (c) {
        s = gb.u >> 4;
        gb.f = y;
    }
    return s + (gb.u >> 24);
}

unsigned int arms_same(int c, float x)
{
    unsigned int s;
    s = 1;
    if (c) {
        gb.f = x;
        s = gb.u >> 4;
    } else {
        gb.f = x;
    }
    return s;
}

unsigned int array_store(int k, float x)
{
    fbits a[2];
    a[0].u = 1;
    a[1].u = 2;
    a[k].f = x;
    return a[k].u >> 8;
}

unsigned int array_in_struct(int k, float x)
{
    struct holder h[2];
    unsigned int s;
    h[0].b.f = 1.0f;
    h[1].b.f = 2.0f;
    s = h[k].b.u >> 4;
    h[k].b.f = x;
    return s + (h[k].b.u >> 16);
}

/* the element named by a constant, as array_store is once inlined with
 * k = 1: the read after the store to the other member is the stored float's
 * bits, not the earlier store to the same element */
unsigned int element_store(float x)
{
    fbits a[2];
    a[0].u = 1;
    a[1].u = 2;
    a[1].f = x;
    return a[1].u >> 8;
}

unsigned int global_element_store(float x, int c)
{
    ga[2].u = 2;
    if (c)
        ga[2].f = x;
    return ga[2].u >> 8;
}

int main(void)
{
    put_hex(local_float(1.5f, -2.0f));
    put_hex(local_int(0x12345678, -77));
    gb.f = 3.0f;
    put_hex(global_float(-0.75f));
    put_hex(gb.u);
    gi.i = 0x7654321;
    put_hex(global_int(-5));
    put_hex(gi.u);
    ga[0].f = 2.0f;
    ga[1].f = 10.0f;
    ga[2].f = -1.0f;
    put_hex(array_elem(1, 6.5f));
    put_hex(ga[1].u);
    put_hex(array_local(2, 100.0f));
    gh.tag = 3;
    gh.b.f = 0.125f;
    gh.tail = 4;
    put_hex(in_struct(9.0f));
    put_hex(gh.b.u);
    put_hex(local_struct(12.0f, -0.5f));
    put_hex(whole_copy(5.0f));
    put_hex(arms_local(1, 2.5f, 7.0f));
    put_hex(arms_local(0, 2.5f, 7.0f));
    put_hex(arms_global(1, -4.0f, 8.0f));
    put_hex(arms_global(0, -4.0f, 8.0f));
    put_hex(arm_over(1, 0.5f, -64.0f));
    put_hex(arm_over(0, 0.5f, -64.0f));
    put_hex(arms_same(1, 3.0f));
    put_hex(arms_same(0, 3.0f));
    put_hex(array_store(1, 5.5f));
    put_hex(array_in_struct(1, -9.0f));
    put_hex(element_store(5.5f));
    put_hex(global_element_store(-3.25f, 1));
    put_hex(global_element_store(-3.25f, 0));
    return 0;
}
