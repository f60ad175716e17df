/* Three sums over a[] differ in how the loop limit reaches the loop. */
int a[16], g;
static void bump(void) { g = 0; }
int plain(void)
{
    int i, s = 0, n;
    n = 5;
    for (i = 0; i < n; i++)
        s += a[i];
    return s;
}
int called(void)
{
    int i, s = 0;
    g = 5;
    /* bump() clears g, so the loop runs no pass and the result is 0, not a five-element sum. */
    bump();
    for (i = 0; i < g; i++)
        s += a[i];
    return s;
}
int addressed(int *p)
{
    int i, s = 0, n;
    int *q = &n;
    n = 5;
    for (i = 0; i < n; i++)
        s += a[i];
    /* q points at n, so this adds 5. */
    return s + *q;
}
