/* Transposed reads sit in inner loops, with statements of the outer levels around them. */
int v[9][10][12], w[12][10][9];
int d[40], e[40], f[40];
void middle(void)
{
    int i, j, m;
    for (i = 0; i < 9; i++) {
        for (j = 0; j < 10; j++) {
            /* Each e[j] builds on its value from the previous i, so the i passes must keep their
               order for a given j. */
            e[j] = e[j] * 3 + i;
            for (m = 0; m < 12; m++)
                v[i][j][m] = v[i][j][m] - w[m][j][i];
        }
        d[i] = d[i] + i;
    }
}
int g[37][37], h[37][37];
void mixed(int n)
{
    int i, j;
    for (i = 0; i < n; i++) {
        f[i] = f[i] * 3 - i;
        for (j = 0; j < 37; j++)
            g[i][j] = g[i][j] + h[j][i] * 2;
    }
}
