/* Loops that load an element, store between and store the loaded value
 * back: with another array between, the store back goes; with the same
 * array at an index the loop does not know, it stays. */
int a[64], b[64];
void other(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        int t = a[i];
        b[i] = t + 1;
        a[i] = t;
    }
}
void same(int n, int j)
{
    int i;
    for (i = 0; i < n; i++) {
        int t = a[i];
        a[j] = t + 1;
        a[i] = t;
    }
}
