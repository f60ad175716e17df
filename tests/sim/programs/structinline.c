/* Structures and unions passed and returned by value between small functions
 * (the inliner copies them in and out): sizes 1 to 100 bytes, alignments 1,
 * 2, 4 and 8, nested members, arrays inside; a callee that changes its
 * parameter copy (the caller's structure stays), one that changes the global
 * it was given a copy of, results read member by member, returned from
 * several places, ignored, passed straight on, taken from array elements
 * and through pointers. */
#include "out.h"

struct c1 { char a; };
struct c3 { char a[3]; };
struct h6 { short a; char b; short c; };
struct i8 { int a, b; };
struct d16 { double d; char c; };
struct n20 { char tag; struct h6 in; struct i8 pair; };
struct w40 { int w[10]; };
struct big { char name[7]; double v[11]; short n; };
union u8 { double d; unsigned int w[2]; unsigned char b[8]; };

static unsigned int sum = 1;
static void mix(unsigned int v) { sum = (sum ^ v) * 16777619u; }

struct c1 inc1(struct c1 s) { s.a++; return s; }
struct c3 rot3(struct c3 s) { char t = s.a[0]; s.a[0] = s.a[1]; s.a[1] = s.a[2]; s.a[2] = t; return s; }
struct h6 mkh6(int x) { struct h6 r; r.a = (short)x; r.b = (char)(x + 1); r.c = (short)-x; return r; }
struct i8 swap8(struct i8 s) { int t = s.a; s.a = s.b; s.b = t; return s; }
struct d16 half16(struct d16 s) { s.d /= 2.0; s.c = (char)(s.c * 2); return s; }
struct n20 nest(struct h6 h, struct i8 p, int t)
{
    struct n20 r;
    r.tag = (char)t;
    r.in = h;
    r.pair = swap8(p);
    r.in.c = (short)(r.in.c + r.pair.a);
    return r;
}
int nestsum(struct n20 n) { return n.tag + n.in.a + n.in.b + n.in.c + n.pair.a * 3 + n.pair.b; }
struct w40 scale40(struct w40 s, int k)
{
    int i;
    for (i = 0; i < 10; i++)
        s.w[i] *= k;
    return s;
}
struct big touch(struct big b, int i)
{
    b.v[i] += 1.5;
    b.name[i % 7] = 'x';
    b.n = (short)(b.n + i);
    return b;
}
/* several returns of differently made values */
struct i8 pick8(int k, struct i8 a, struct i8 b)
{
    struct i8 z;
    if (k == 0)
        return a;
    if (k == 1)
        return swap8(b);
    z.a = k;
    z.b = -k;
    return z;
}
union u8 flip(union u8 u) { u.w[0] ^= 0xffffffffu; u.b[7] = 0x40; return u; }

struct i8 g8;
/* s is a copy of g8 taken at the call: writing g8 must not change it */
int keeps(struct i8 s) { g8.a = 100; g8.b = 200; return s.a * 10 + s.b; }
struct i8 bump(struct i8 *p) { p->a++; return *p; }
int count;
struct c1 noted(struct c1 s) { count++; return s; }

int main(void)
{
    struct c1 c = {'a'}, c2;
    struct c3 t3 = {{'p', 'q', 'r'}}, u3;
    struct h6 h;
    struct i8 p = {1, 2}, q, arr[3];
    struct d16 d = {3.0, 5}, e;
    struct n20 n;
    struct w40 w, v;
    struct big b, b2;
    union u8 u, u2;
    int i;

    c2 = inc1(inc1(c));
    mix(c.a), mix(c2.a);
    u3 = rot3(t3);
    mix(t3.a[0] + t3.a[1] * 256 + t3.a[2] * 65536), mix(u3.a[0] + u3.a[1] * 256 + u3.a[2] * 65536);
    h = mkh6(300);
    mix(h.a), mix(h.b), mix(h.c), mix(mkh6(-7).c);
    q = swap8(p);
    mix(p.a), mix(p.b), mix(q.a), mix(q.b);
    e = half16(half16(d));
    mix(d.c), mix((unsigned int)(d.d * 8)), mix(e.c), mix((unsigned int)(e.d * 8));
    n = nest(h, q, 9);
    mix(h.c), mix(q.a), mix(n.in.c), mix(nestsum(n)), mix(nest(mkh6(4), p, 2).pair.b);
    put_hex(sum);
    for (i = 0; i < 10; i++)
        w.w[i] = i + 1;
    v = scale40(scale40(w, 3), -2);
    for (i = 0; i < 10; i++)
        mix(w.w[i]), mix(v.w[i]);
    for (i = 0; i < 7; i++)
        b.name[i] = (char)('a' + i);
    for (i = 0; i < 11; i++)
        b.v[i] = i * 0.25;
    b.n = 40;
    b2 = touch(touch(b, 3), 10);
    for (i = 0; i < 11; i++)
        mix((unsigned int)(b.v[i] * 4)), mix((unsigned int)(b2.v[i] * 4));
    for (i = 0; i < 7; i++)
        mix(b.name[i]), mix(b2.name[i]);
    mix(b.n), mix(b2.n);
    put_hex(sum);
    for (i = 0; i < 3; i++) {
        arr[i].a = i;
        arr[i].b = i * i + 5;
    }
    for (i = 0; i < 4; i++) {
        q = pick8(i, arr[i % 3], arr[(i + 1) % 3]);
        mix(q.a), mix(q.b);
    }
    arr[1] = swap8(arr[2]);
    mix(arr[1].a), mix(arr[1].b), mix(arr[2].a);
    g8.a = 7;
    g8.b = 8;
    mix(keeps(g8)), mix(g8.a), mix(g8.b);
    q = bump(&arr[0]);
    q = bump(&q);
    mix(arr[0].a), mix(q.a);
    noted(c);
    noted(noted(c2));
    mix(count);
    u.w[0] = 0x01020304u;
    u.w[1] = 0x05060708u;
    u2 = flip(u);
    mix(u.w[0]), mix(u.w[1]), mix(u2.w[0]), mix(u2.b[7]), mix(u2.b[0] ^ u2.b[3]);
    put_hex(sum);
    return 0;
}
