/* A function's result computed on two paths into the register that the
 * join copies into R0: a call's result on one, a constant or another
 * value on the other. */
int g(int);
int h(int, int);

int pick(int x)
{
    if (x)
        return g(x);
    return 3;
}

int pick3(int x, int y)
{
    if (x > y)
        return g(x);
    if (x < 0)
        return h(y, x);
    return y - x;
}

int after(int x)
{
    int r;
    if (x > 10)
        r = g(x);
    else
        r = x * 3;
    return r;
}
