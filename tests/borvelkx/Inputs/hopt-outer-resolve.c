/* Three outer passes run over an inner count m, at most 8 for rows(). */
int a[64];
int b[4][8];
void rows(int m)
{
    int i, j;
    for (i = 0; i < 3; i++)
        for (j = 0; j < m; j++)
            b[i][j] = a[j] + i;
}
int chain(int m)
{
    int i, j, s = 0;
    for (i = 0; i < 3; i++)
        for (j = 0; j < m; j++)
            s = s * 5 + a[i * 8 + j];
    return s;
}
