/* Each row depends on the row before it at the same j, so the outer loop carries the dependence
   and the inner one does not. */
float a[100][100], b[100][100];
void carried(void)
{
    int i, j;
    for (i = 1; i < 100; i++)
        for (j = 0; j < 100; j++)
            a[i][j] = a[i - 1][j] + b[j][i];
}
