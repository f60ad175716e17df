/* The nest of outer.c twice: reading a volatile array, whose reads keep
 * their order, and reading a plain one. */
int x[40][40], y[40][40];
volatile int vr[40];
void kept(void)
{
    int i, j;
    for (i = 1; i < 40; i++)
        for (j = 0; j < 39; j++)
            x[i][j] = x[i - 1][j + 1] + vr[j];
}
void skewed(void)
{
    int i, j;
    for (i = 1; i < 40; i++)
        for (j = 0; j < 39; j++)
            x[i][j] = x[i - 1][j + 1] + y[i][j];
}
