/* Adds three streams; A has 65 rows because row i + 1 is read. */
double A[65][64], B[64][64], C[64][64];
void stencil(void)
{
    int i, j;
    for (i = 0; i < 64; i++)
        for (j = 0; j < 64; j++)
            B[i][j] = A[i][j] + A[i + 1][j] + C[i][j];
}
