/* p may be the caller's q, so *p can change x but not b. */
int x, y;
int f(int *q, int c)
{
    int a, b, *p = &a, *r = &b;
    if (c)
        p = q;
    *p = 1;
    *r = 2;
    return x + a + b;
}
