/* Three nests of different size read one array across its rows: a matrix product added into c, a
   small constant nest, and one with a run-time inner limit. */
float a[1000][1000], b[1000][1000], c[1000][1000];
void mm(void)
{
    int i, j, k;
    for (i = 0; i < 1000; i++)
        for (j = 0; j < 1000; j++)
            for (k = 0; k < 1000; k++)
                c[i][j] = c[i][j] + a[i][k] * b[k][j];
}
int s[16][16], t[16][16];
void small(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 16; j++)
            s[i][j] = s[i][j] + t[j][i];
}
int x[40][40], y[40][40];
void uneven(int n)
{
    int i, j;
    for (i = 0; i < 40; i++)
        for (j = 0; j < n; j++)
            x[i][j] = x[i][j] + y[j][i];
}
