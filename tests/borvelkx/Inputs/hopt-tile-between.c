/* Row statements stand beside an inner loop that reads t by columns. */
int s[40][40], t[40][40];
int r[40], d[40], e[40];
void around(void)
{
    int i, j;
    for (i = 0; i < 40; i++) {
        r[i] = i * 3;
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
        d[i] = e[i] * 2;
    }
}
void reads_back(void)
{
    int i, j;
    for (i = 0; i < 40; i++) {
        for (j = 0; j < 40; j++)
            s[i][j] = s[i][j] + t[j][i];
        /* j has left its loop here, so every d[i] becomes 40. */
        d[i] = j;
    }
}
