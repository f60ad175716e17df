/* Pointers kept in statics of a function: on entry one holds its
 * initializer or what an earlier call left in it, so a store through it
 * reaches every variable it was ever set to.  A null initializer, a pointer
 * taken from a table of several addresses, one copied from another static
 * pointer and a member of a member structure initialized by a nested list
 * beside a string;
 * each store must be seen by the reads that follow it. */
#include "out.h"

static int gx, gy, gz;

static int flip(int c)
{
    static int *p = &gz;
    int r;
    gx = 1;
    gy = 2;
    gz = 3;
    *p += 10;
    r = gx * 100 + gy * 10 + gz;
    p = c ? &gy : &gx;
    return r;
}

static int null_first(int c)
{
    static int *q;
    gx = 3;
    gy = 4;
    if (q)
        *q = 7;
    q = c ? &gy : 0;
    return gx * 10 + gy;
}

static int table(int c)
{
    static int *tab[2] = {&gx, &gy};
    static int *r = &gz;
    gx = gy = gz = 0;
    *r = 5;
    r = tab[c];
    return gx * 100 + gy * 10 + gz;
}

static int copied(int c)
{
    static int *s = &gx;
    static int *t = &gy;
    gx = 1;
    gy = 2;
    gz = 3;
    *s = 9;
    if (c)
        s = t;
    t = &gz;
    return gx * 100 + gy * 10 + gz;
}

/* a member of a member structure, its initializer a nested list: the
 * store through it reaches what the list put there, later what a call
 * left there */
static int nested(int c)
{
    static struct {
        int k;
        char name[3];
        struct {
            int m;
            int *a;
        } in;
        int *b;
    } s = {7, "ab", {1, &gx}, &gz};
    gx = 1;
    gy = 2;
    gz = 3;
    *s.in.a = 9;
    *s.b = 8;
    if (c)
        s.in.a = &gy;
    s.b = s.in.a;
    return gx * 100 + gy * 10 + gz + s.k + s.in.m + s.name[1];
}

int main(void)
{
    put_hex((unsigned)flip(1));
    put_hex((unsigned)flip(0));
    put_hex((unsigned)flip(0));
    put_hex((unsigned)null_first(1));
    put_hex((unsigned)null_first(0));
    put_hex((unsigned)null_first(0));
    put_hex((unsigned)table(1));
    put_hex((unsigned)table(0));
    put_hex((unsigned)table(1));
    put_hex((unsigned)copied(1));
    put_hex((unsigned)copied(1));
    put_hex((unsigned)copied(0));
    put_hex((unsigned)nested(0));
    put_hex((unsigned)nested(1));
    put_hex((unsigned)nested(0));
    return 0;
}
