/* Calls through a register that a load outside the call defines: the address
 * of one function loaded once for two calls and once before a loop, and a
 * pointer that two loads of different functions define. */
extern int far(int);
extern int other(int);
int two(int a)
{
    int (*p)(int) = far;
    return p(a) + p(a + 1);
}
int hoisted(int n)
{
    int (*p)(int) = other;
    int s = 0, i;
    for (i = 0; i < n; i++)
        s += p(i);
    return s;
}
int either(int n)
{
    int (*p)(int) = n > 3 ? far : other;
    return p(n) + 1;
}
