/* Both nests put the outermost variable in the last subscript, so consecutive inner passes touch
   different rows; no element depends on another pass. */
float a[100][100], b[100][100];
void two(void)
{
    int i, j;
    for (i = 0; i < 100; i++)
        for (j = 0; j < 100; j++)
            a[j][i] = b[j][i] + 1.0f;
}
float c[20][20][20];
void three(void)
{
    int i, j, k;
    for (i = 0; i < 20; i++)
        for (j = 0; j < 20; j++)
            for (k = 0; k < 20; k++)
                c[k][j][i] = 0.0f;
}
