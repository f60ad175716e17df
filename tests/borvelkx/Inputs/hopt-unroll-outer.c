/* Three nests compare reuse between outer passes; b has an extra row for i + 1. */
int a[40][40], b[41][40];
int f(int n, int m)
{
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++)
            a[i][j] = b[i][j] + b[i+1][j];
    return a[3][4];
}
int g(void)
{
    int i, j;
    for (i = 0; i < 31; i++)
        for (j = 0; j < 40; j++)
            a[i][j] = b[i][j] + b[i+1][j];
    return a[3][4];
}
int h(void)
{
    int i, j;
    for (i = 0; i < 31; i++)
        for (j = 0; j < 40; j++)
            a[i][j] = b[i][j] + 1;
    return a[3][4];
}
