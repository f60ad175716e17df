/* Local pointers whose targets the alias analysis can know: the address of
 * one of two locals or globals chosen by a condition, copies of a pointer,
 * an offset into an array, a member of a local structure, a pointer kept in
 * a global or passed to a function (its targets escape), a pointer moved
 * along a loop, and one laundered through an integer.  Each store through
 * the pointer must be seen by the reads of the variables it may reach. */
#include "out.h"

static int gx, gy;
int ga[4];
int *keep;
struct pair {
    int a, b;
};

static int choose(int c)
{
    int a = 1, b = 2, *p;
    p = 0;
    if (c)
        p = &a;
    else
        p = &b;
    *p = 7;
    return a * 10 + b;
}

static int globals(int c)
{
    int *p = c ? &gx : &gy;
    gx = 1;
    gy = 2;
    *p += 5;
    return gx * 10 + gy;
}

static int copies(void)
{
    int v = 3, w = 4, *p = &v, *q;
    q = p;
    *q = 9;
    q = &w;
    *q += v;
    return v * 100 + w;
}

static int offsets(int i)
{
    int *p = ga + 1;
    ga[0] = ga[1] = ga[2] = ga[3] = 0;
    p[i] = 5;
    *(p + 1) += 2;
    return ga[0] + ga[1] * 10 + ga[2] * 100 + ga[3] * 1000;
}

static int member(void)
{
    struct pair s;
    int *p = &s.b;
    s.a = 1;
    s.b = 2;
    *p = 8;
    p[-1] = 6;
    return s.a * 10 + s.b;
}

static void bump(int *p) { *p += 1; }

static int escapes(void)
{
    int v = 1, *p = &v;
    keep = p;
    *keep += 4;
    bump(p);
    return v;
}

static int loop(void)
{
    int a[5], *p, s = 0, i;
    for (i = 0; i < 5; i++)
        a[i] = i;
    for (p = a; p < a + 5; p++)
        *p *= 3;
    for (i = 0; i < 5; i++)
        s += a[i];
    return s;
}

static int laundered(void)
{
    int v = 5, *p;
    unsigned long u = (unsigned long)&v;
    p = (int *)(u + 0);
    *p = 11;
    return v;
}

static int *pick(int *a, int *b, int c) { return c ? a : b; }

static int returned(int c)
{
    int a = 1, b = 2;
    int *p = pick(&a, &b, c);
    *p = 20;
    return a + b;
}

static int twice(void)
{
    int a = 1, b = 2, *p = &a;
    *p = 5;
    p = &b;
    *p = a + 1;
    return a * 10 + b;
}

int main(void)
{
    put_hex((unsigned)choose(1));
    put_hex((unsigned)choose(0));
    put_hex((unsigned)globals(1));
    put_hex((unsigned)globals(0));
    put_hex((unsigned)copies());
    put_hex((unsigned)offsets(0));
    put_hex((unsigned)offsets(2));
    put_hex((unsigned)member());
    put_hex((unsigned)escapes());
    put_hex((unsigned)loop());
    put_hex((unsigned)laundered());
    put_hex((unsigned)returned(1));
    put_hex((unsigned)returned(0));
    put_hex((unsigned)twice());
    return 0;
}
