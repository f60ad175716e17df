/* The frame: parameters passed on the stack read past the registers a
 * function saves and the frame it sets up, addresses of parameters and of
 * frame objects, a structure returned through the address its caller
 * passes, nested members in the frame, the address of the first member of
 * a structure passed on the stack, and a static array taken as a pointer
 * value. */
#include "out.h"

struct pair {
    int a, b;
};
struct box {
    struct pair lo, hi;
    int tag;
};

int table[4] = {5, 6, 7, 8};

int touch(int *p, int v)
{
    *p += v;
    return *p;
}

int total(const int *p, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *p++;
    return s;
}

/* Enough live values to need the preserved registers, and two parameters
 * on the stack behind them; z goes to the call as its argument and is used
 * after it. */
int many(int a, int b, int c, int d, int e, int f)
{
    int x = a + b, y = c + d, z = e - f;
    x += touch(&y, z);
    return x + y + z + e + (f << 4);
}

/* The address of a register parameter and of a stack parameter. */
int addresses(int a, int b, int c, int d, int e)
{
    touch(&a, 3);
    touch(&e, b);
    return a + e + c + d;
}

struct pair swap(struct pair p, int k)
{
    struct pair r;
    int t = touch(&k, 1);
    r.a = p.b + t;
    r.b = p.a + t;
    return r;
}

int inner(struct box *x) { return x->lo.a + (x->lo.b << 1) + (x->hi.a << 2) + (x->hi.b << 3) + x->tag; }

int boxes(int v)
{
    int before = v;
    struct box b;
    b.lo.a = 1;
    b.lo.b = 2;
    b.hi.a = v;
    b.hi.b = before + 1;
    b.tag = 16;
    touch(&b.hi.b, 1);
    return inner(&b) + touch(&b.lo.a, 0);
}

/* A frame too large for the short displacements: the stack parameters,
 * one of them a char passed as an int, lie far beyond the automatic area,
 * and the address of one is more than an add's 8 bits away. */
int wide(int a, int b, int c, int d, int e, char f)
{
    int arr[40], *p = arr, *q, i;
    for (i = 0; i < 40; i++)
        *p++ = i + a;
    p = arr;
    p[1] = f;
    q = p;
    q++;
    q++;
    touch(q, e);
    touch(&e, 7);
    return p[1] + p[2] + p[9] + e + f + b + c + d;
}

/* A parameter whose address lies more than eight adds of 127 beyond a large
 * automatic area (a formatting buffer, as in printf's conversions). */
int farparam(int flags, double v, int w)
{
    char digits[1440];
    int i, s = 0;
    for (i = 0; i < (int)sizeof digits; i++)
        digits[i] = (char)((i + flags) & 63);
    s = touch(&w, digits[1000]);
    s += *(const unsigned char *)&v;
    return s + digits[7] + w;
}

/* The first member of a structure passed on the stack lies at the entry's
 * stack pointer: its address takes the saves and the frame, in a function
 * that calls and in a leaf that saves nothing. */
struct big {
    int i;
    char c;
    short h;
    int j;
    long long ll;
};

int first_called(struct big a) { return touch(&a.i, 2) + a.i * 3 + a.j; }

int first_leaf(struct big a, int n) { return (&a.i)[n]; }

/* Structures of bytes by value on the stack, among stack parameters. */
struct three {
    char a, b, c;
};

int bytes(struct three t, int k, int l, int m, int n, struct three u)
{
    return t.a + (t.b << 2) + t.c + k + l + m + n + u.a + u.c;
}

/* the address of the first member of a structure passed on the stack */
int first_address(struct box b) { return touch(&b.lo.a, 3) + touch(&b.hi.b, 4) + b.lo.a; }

short shorts(short a, short b, short c, short d, short e, char f) { return (short)(a + b + c + d + e + f); }

struct pair make(int a, int b)
{
    struct pair r;
    r.a = a;
    r.b = b;
    return r;
}

int main(void)
{
    int k = 3, m = 4;
    struct pair p, q;
    int *t = table;
    put_hex(many(1, 2, k, m, 5, 6));
    put_hex(addresses(10, 20, 30, 40, 50));
    p.a = 7;
    p.b = 9;
    q = swap(p, k);
    put_hex((q.a << 8) + q.b);
    put_hex(boxes(5));
    k = total(t, 4);
    t++;
    put_hex(k + total(t, 2));
    put_hex(wide(1, 2, 3, 4, 500, 'x'));
    put_hex(farparam(3, 0.0, 40));
    {
        struct three x, y;
        x.a = 1;
        x.b = 2;
        x.c = 3;
        y.a = 10;
        y.b = 20;
        y.c = 30;
        put_hex(bytes(x, 1, 2, 3, 4, y));
    }
    put_hex(shorts(1, 2, 3, 4, 5, 6) + make(3, 4).a + make(5, 6).b);
    {
        struct box b;
        b.lo = p;
        b.hi = q;
        b.tag = 1;
        put_hex(first_address(b));
    }
    {
        struct big b;
        b.i = 0x100;
        b.c = 1;
        b.h = 2;
        b.j = 0x30;
        b.ll = 5;
        put_hex(first_called(b));
        put_hex(first_leaf(b, 0) + first_leaf(b, 2));
    }
    return many(m, m, m, m, m, m) & 0x7F;
}
