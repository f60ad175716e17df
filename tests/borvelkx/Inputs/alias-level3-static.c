/* p is static: a call with c set leaves it at y, and the next call's 4 lands there. */
int x, y;

int initialized(int c)
{
    static int *p = &x, *q = 0;
    int r = x + y;
    *p = 4;
    if (c)
        p = &y;
    return r + (q != 0);
}
