/* Sets pointers from addresses, an offset, a call, null, a constant and each other, then uses them
   in one statement. */
extern int *mk(void);
int x, a[4], fn(void);
int *f(int *q, int c, int i)
{
    int *p, *r, *t;
    int (*fp)(void);
    p = &x;
    r = q + i;
    t = mk();
    if (c) p = 0;
    if (c > 1) t = (int *)1000;
    if (c > 2) r = p;
    fp = fn;
    *p = *r + *t + fp();
    return p;
}
