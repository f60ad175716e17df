/* Stores through pointers are followed by reads of the objects they may reach; the functions
   differ in whether a local's address stays private, goes to a call or is kept as an integer. */
int x;
void use(int *);
int apart(int *q, int c)
{
    int a, b, *p = &a, *r = &b;
    if (c)
        p = q;
    *p = 1;
    *r = 2;
    return a + b;
}
int by_call(int *q, int c)
{
    int a, b, *p = &a, *r = &b;
    use(r);
    if (c)
        p = q;
    *p = 1;
    *r = 2;
    return a + b;
}
long kept;
int by_integer(int *q, int c)
{
    int a, b, *p = &a, *r = &b;
    kept = (long)r;
    if (c)
        p = q;
    *p = 1;
    *r = 2;
    return a + b;
}
int by_parameter(int *q)
{
    int b, *r = &b;
    *q = 1;
    *r = 2;
    /* q may point to x, so x is read after the store through q. */
    return x + b;
}
int gy;
int by_initializer(int c)
{
    /* c must be 0 or 1; only c == 0 makes the store change x. */
    static int *tab[2] = {&x, &gy};
    int b, *r = &b;
    *tab[c] = 1;
    *r = 2;
    return x + b;
}
struct two {
    int a, b;
};
int merged(int c)
{
    struct two s, t, *p = &s;
    if (c)
        p = &t;
    p->a = 1;
    p->b = 2;
    return s.a + t.b;
}
