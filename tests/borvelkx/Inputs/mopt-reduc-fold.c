/* Multiplies two N by N matrices, and sums twenty elements of flat starting at n. */
#define N 8
int a[N][N], b[N][N], c[N][N];
int flat[64];

void mm(void)
{
    int i, j, k;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++) {
            int s = 0;
            /* Each k moves one int along a but a whole row down b. */
            for (k = 0; k < N; k++)
                s += a[i][k] * b[k][j];
            c[i][j] = s;
        }
}

int offset(int n)
{
    int i, s = 0;
    /* n has to be 0 to 44, as the index reaches n + 19. */
    for (i = 0; i < 20; i++)
        s += flat[i + n];
    return s;
}
