/* Sums run alone, beside a store, and beside a call. */
int a[100], b[100];
void note(int *p);
int sums(void)
{
    int i, s = 1, u = 0, v = 0, w = 0;
    for (i = 0; i < 100; i++)
        s += a[i];
    for (i = 0; i < 100; i++)
        v = a[i] + v;
    for (i = 0; i < 100; i++) {
        w += a[i];
        /* note() receives w's address and may change it, so w must be up to date in memory at each
           call. */
        note(&w);
    }
    for (i = 0; i < 16; i++) {
        u += a[i];
        b[i] = i;
    }
    return s + u + v + w;
}
