/* Loads go through pointers that come from a parameter, a call result or a member of a returned
   structure. */
int *f(void);
struct box {
    int *a;
};
struct box h(void);
int copied(int *q)
{
    int *p = q;
    return *p;
}
#ifdef VALUE
int value(void)
{
    int *p = f() + 1;
    return *p;
}
#endif
#ifdef COPY
int copy(void)
{
    struct box s = h();
    return *s.a;
}
#endif
