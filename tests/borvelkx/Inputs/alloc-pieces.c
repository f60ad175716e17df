/* f fills a upward and sums it downward; g keeps a value across its second call of f. */
int a[8];
int f(int n)
{
    int i, s = 0;
    /* n must not exceed 8, the length of a. */
    for (i = 0; i < n; i++)
        a[i] = i * 3;
    for (i = n - 1; i >= 0; i--)
        s += a[i];
    return s;
}
int g(int n)
{
    /* For g(2), f(2) is 3, t is 6, f(6) is 45 and the result is 51. */
    int t = f(n) * 2;
    return t + f(t);
}
