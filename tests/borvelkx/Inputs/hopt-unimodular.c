/* Triangular nests over a[j][i], where the inner bounds depend on i. */
int a[64][64];
void tri(int n)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j <= i; j++)
            a[j][i] = i * 3 + j;
}
int live(int n)
{
    int i, j;
    for (i = 1; i <= n; i++)
        for (j = i; j < n; j++)
            a[j][i] += i;
    /* For n of 1 or more this is n: the last outer pass sets j to n and runs no body. */
    return j;
}
void carried(int n)
{
    int i, j;
    /* An element needs the one from pass i - 1 at j + 1, so i must stay outermost. */
    for (i = 1; i < n; i++)
        for (j = 0; j < i; j++)
            a[j][i] = a[j + 1][i - 1] + 1;
}
