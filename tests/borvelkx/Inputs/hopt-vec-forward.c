/* Each loop divides, then needs a value from the same pass again. */
double a[200], b[200], c[200], d[200];

void once(void)
{
    int i, k;
    for (i = 0; i < 100; i++) {
        k = i + 1;
        a[i] = b[k] / c[i];
        /* c[i] is replaced only after the division has read it. */
        c[i] = a[i] * 2.0;
    }
}

void twice(void)
{
    int i, k;
    for (i = 0; i < 100; i++) {
        k = i + 1;
        a[i] = b[k] / c[i];
        d[i] = b[k] * 2.0;
    }
}
