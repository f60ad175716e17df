/* p in through may point to g, so g is read after the store. */
int g;
int counter;

int plain(int a, int b)
{
    int s = a + b;
    return s * 2;
}

int through(int *p, int n)
{
    int local = n;
    *p = local;
    return g + local;
}
