/* Each function stores 5 through a pointer taken from a static's initializer and then sums the
   globals, which must be read after the store. */
int x, y, z;
struct pair { int *a; int *b; };
int member(int c)
{
    static struct pair s = {&x, 0};
    int *q = c ? s.a : s.b;
    *q = 5;
    return x + y + z;
}
int flat(void)
{
    static struct { int n; int *a, *b; } v = {1, &y, &z};
    *v.b = 5;
    return x + y + z;
}
int nested(void)
{
    static struct { int n; struct pair p; } w = {1, {&y, &z}};
    *w.p.b = 5;
    return x + y + z;
}
int overlap(void)
{
    /* The initializer sets the first member, a; b shares its storage, so *u.b writes x. */
    static union { int *a; int *b; } u = {&x};
    *u.b = 5;
    return x + y + z + (u.a == 0);
}
int number(void)
{
    static int *k = (int *)0x100;
    *k = 5;
    return x + y + z;
}
