/* Stores go through pointers to locals, a copied structure's member, an allocated block and an
   address that was passed to a call. */
struct two {
    int *x, *y;
};
int x, y;
int *my_alloc(int);
void use(int *);

int strong(void)
{
    int a = 1, b = 2, *p;
    p = &a;
    p = &b;
    *p = 3;
    /* p was last set to b, so the sum is 1 + 3 = 4. */
    return a + b;
}

int copy(void)
{
    int a = 1, b = 2;
    struct two s, t;
    s.x = &a;
    s.y = &b;
    t = s;
    *t.y = 9;
    /* t.y carries the address of b, giving 1 + 9 = 10. */
    return a + b;
}

int heap(void)
{
    int *p = my_alloc(4);
    *p = 1;
    return x;
}

int call(void)
{
    int a = 1, *p = &a, *q = 0;
    use(p);
    *p = 2;
    if (q)
        *q = 3;
    return a;
}
