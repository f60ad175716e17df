/* Short fixed-count loops over arrays, some of which call use in the body. */
extern void use(int);

int stored(int *p)
{
    int i;
    for (i = 0; i < 10; i += 3)
        p[i] = i;
    /* i is 12 here, after stores at 0, 3, 6 and 9. */
    return i;
}

int indexed(int *p)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t += p[i];
    return t;
}

double widened(int n)
{
    double far[40];
    int k;
    for (k = 0; k < 40; ++k)
        far[k] = k;
    /* n has to be 0 to 39, the range just filled. */
    return far[n];
}

void outer(int *t)
{
    int k, j;
    for (k = 1; k <= 4; k++) {
        use(k * 1000);
        use(k ^ 0x55);
        /* use may change t, so t[j] is loaded for every call. */
        for (j = 0; j < 4; j++)
            use(t[j] + k);
    }
}

int conditional(int *v)
{
    int j, s = 0;
    for (j = 0; j < 8; j++) {
        /* v[6] is not read; that pass adds 1 instead. */
        if (j == 6)
            s += 1;
        else
            s += v[j];
        use(s);
    }
    return s;
}
