/* Stores go through pointers whose targets come from static initializers or later assignments, and
   a static pointer keeps its last value into the next call. */
int x, y, z;
int f(int c) { static int *p = &x; if (c) p = &y; *p = 5; return x + z; }
int g(int c) { static int *q; if (c) q = &y; *q = 5; return x + z; }
int h(int c) { static int *r = &x; static int *tab[2] = {&y, &z}; if (c) r = tab[c]; *r = 5; return x + z; }
int k(int c) { static int *s = &x; static int *t = &y; if (c) s = t; *s = 5; return x + y + z; }
/* u moves to y after the store: with c set, the first call writes x and any later call writes y. */
int m(int c) { static int *u = &x; int *v = &z; if (c) v = u; *v = 5; u = &y; return x + y + z; }
int n(int c)
{
    static struct { int *a; int k; int *b; } s = { &x, 1, 0 };
    static union { int *c; int *d; } w = { &z };
    if (c) s.b = &y;
    *s.b = 3;
    return *s.a + *w.d + x + y + z;
}
int o(int c)
{
    /* The inner braces give in.m 1 and in.e the address of x; f starts at z. */
    static struct { int k; struct { int m; int *e; } in; int *f; } v = { 7, { 1, &x }, &z };
    if (c) v.f = &y;
    *v.f = 3;
    return *v.in.e + x + y + z;
}
int q(int c)
{
    /* The string fills name with 'a', 'b' and two zero bytes, so g still starts at x. */
    static struct { char name[4]; int *g; } w = { "ab", &x };
    if (c) w.g = &y;
    *w.g = 3;
    return x + y + z + w.name[0];
}
