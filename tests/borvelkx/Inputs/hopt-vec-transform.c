/* Loops divide alone, beside other terms, or within a chain of stores. */
double a[200], b[200], c[200], d[200], e[200];

void part(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = b[i] / c[i] + d[i];
}

void short63(void)
{
    int i;
    /* Same body as part(), but with 63 passes. */
    for (i = 0; i < 63; i++)
        a[i] = b[i] / c[i] + d[i];
}

void back(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        /* b[i - 1] was stored by the previous pass, so each quotient waits for the one before. */
        a[i] = b[i - 1] / c[i] + d[i];
        b[i] = a[i] + e[i];
    }
}

void two(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = b[i] / c[i] - d[i] / e[i];
}

void whole(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = b[i] + 1.0;
        c[i] = d[i] / e[i];
        /* Changes e[i] after the division has read it, so the order must hold. */
        e[i] = a[i] * 2.0;
    }
}
