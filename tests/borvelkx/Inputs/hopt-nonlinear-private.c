/* Rows are written at the square subscripts 0, 1, 4 up to 49, through a scalar t. */
int a[64][64], b[64], c[64];
void inner_scalar(int n)
{
    int i, j, t;
    for (i = 0; i < n; i++)
        for (j = 0; j < 8; j++) {
            /* Set before each use, so no pass needs an earlier t. */
            t = c[j] + i;
            a[i][j * j] = t;
        }
}
void read_behind(int n, int m)
{
    int i, j, t = 5;
    for (i = 0; i < n; i++) {
        for (j = 0; j < m; j++) {
            t = c[j] + i;
            a[i][j * j] = t;
        }
        /* Needs the t of the last inner pass; if m is zero, every b[i] gets the initial 5. */
        b[i] = t;
    }
}
