/* Statements surround an inner k loop, and the shared array a decides which of them may be
   separated from it. */
int a[12][10][8], b[12][10][8];
int r[12][10], s[12][10];
void around(void)
{
    int i, j, k;
    for (i = 0; i < 12; i++)
        for (j = 0; j < 10; j++) {
            r[i][j] = r[i][j] * 2 + i;
            for (k = 0; k < 8; k++)
                a[i][j][k] = a[i][j][k] + b[i][j][k];
            /* Reads a[i][j][0] after the k loop has updated it, so it must stay behind that loop. */
            s[i][j] = a[i][j][0] + j;
        }
}
void carried_by_middle(void)
{
    int i, j, k;
    for (i = 0; i < 12; i++)
        for (j = 1; j < 10; j++) {
            /* Reads what the previous j pass stored; running all the r statements first would pick
               up old values. */
            r[i][j] = a[i][j - 1][3] + 1;
            for (k = 0; k < 8; k++)
                a[i][j][k] = a[i][j][k] * 2 + b[i][j][k];
        }
}
