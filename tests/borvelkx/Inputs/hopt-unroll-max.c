/* Finds the largest element, starting from a[0] so that all-negative data works. */
int a[100];
int maximum(void)
{
    int i, m = a[0];
    for (i = 1; i < 100; i++)
        if (a[i] > m)
            m = a[i];
    return m;
}
