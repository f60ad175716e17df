/* Nested matrix loops: coal updates each element alone, while walk and perm build on the element
   to the left. */
int a[4][4], b[100][100], c[100][100];
void coal(void)
{
    int i, j;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 4; j++)
            a[i][j] = a[i][j] + 1;
}
void walk(int n)
{
    int i, j;
    /* Rows are independent, but j has to ascend within each. */
    for (i = 0; i < n; i++)
        for (j = 1; j < 100; j++)
            b[i][j] = b[i][j - 1] + c[i][j];
}
void perm(void)
{
    int i, j;
    /* With j outside, the inner passes over i are independent. */
    for (j = 1; j < 100; j++)
        for (i = 0; i < 100; i++)
            b[i][j] = b[i][j - 1] + c[i][j];
}
