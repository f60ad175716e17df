/* Fills a[] with its subscripts, then sums the first n: f(5) returns 10. */
int a[100];
int f(int n)
{
    int i, s = 0;
    for (i = 0; i < 100; i++)
        a[i] = i;
    for (i = 0; i < n; i++)
        s += a[i];
    return s;
}
