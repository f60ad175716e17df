/* One loop scales doubles; a nest fills rows whose passes are independent of each other. */
double x[100], y[100];
int m[8][8], v[8];
void scale(void)
{
    int i;
    for (i = 0; i < 100; i++)
        x[i] = y[i] * 2.0;
}
void rows(void)
{
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            m[i][j] = v[j] + i;
}
