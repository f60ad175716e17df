/* The nest of a loop whose bounds subtract the outer control variable; one
 * whose bounds subtract twice that, one whose control variable is read after
 * it and one that steps by 2 stay. */
int a[300], b[300];
void skewed(int n, int m)
{
    int i, j;
    for (i = 0; i < 50; i++)
        for (j = n - i; j <= m - i; j++)
            a[i + j] = a[i + j] + j;
}
int kept(int n, int m)
{
    int i, j;
    for (i = 0; i < 50; i++)
        for (j = n - 2 * i; j <= m - 2 * i; j++)
            b[j + 2 * i] = i;
    return 0;
}
int read_after(int n, int m)
{
    int i, j, s = 0;
    for (i = 0; i < 50; i++) {
        for (j = n - i; j <= m - i; j++)
            b[i + j] = j;
        s += j;
    }
    return s;
}
int by_two(int n, int m)
{
    int i, j;
    for (i = 0; i < 50; i++)
        for (j = n - i; j <= m - i; j += 2)
            b[i + j] = j;
    return 0;
}
