/* The b store stands apart from the k loop, which updates a with i in the last subscript. */
int a[16][16][16], b[16][16], c[16];
void f(int n)
{
    int i, j, k;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++) {
            b[i][j] = i * 2 + j;
            for (k = 0; k < 8; k++)
                a[k][j][i] = a[k][j][i] + i;
        }
}
