int m[4][100];

void twice(void)
{
    int i, j;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 100; j++)
            m[i][j] = m[i][j] * 3 + i;
}
