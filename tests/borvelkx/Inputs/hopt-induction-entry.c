/* Starts computed in front of the loop: from an argument, from an argument
 * that changes before the loop, and from a volatile. */
int a[400];
volatile int vstart;
int fromarg(int n)
{
    int i, k = n * 2 + 1;
    for (i = 0; i < 100; i++) {
        a[k] = i;
        k = k + 3;
    }
    return 0;
}
int changed(int n)
{
    int i, k = n;
    n = 7;
    for (i = 0; i < 100; i++) {
        a[k] = i + n;
        k = k + 3;
    }
    return k;
}
int fromvol(void)
{
    int i, k = vstart;
    for (i = 0; i < 100; i++) {
        a[k] = i;
        k = k + 3;
    }
    return k;
}
