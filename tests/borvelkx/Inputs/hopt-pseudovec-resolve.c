/* Short loops, some laid out whole for pseudo-vectorization. */
int x[64], y[64], m[16][4], t[4];
/* Exactly four independent elements, y[i] = 2 * x[i] + 1. */
void alone(void) { int i; for (i = 0; i < 4; i++) y[i] = x[i] * 2 + 1; }
int rows(int n)
{
    int i, j, s = 0;
    for (j = 0; j < n; j++) {
        for (i = 0; i < 4; i++)
            t[i] = m[j][i] * 3;
        /* All of t is rewritten for each row before this read, so a row adds 3 * (m[j][0] -
           m[j][3]). */
        s += t[0] - t[3];
    }
    return s;
}
void plain(int n)
{
    int i, j;
    /* The outer count is known only at run time; m has 16 rows, so n may not exceed that. */
    for (j = 0; j < n; j++)
        for (i = 0; i < 4; i++)
            m[j][i] = x[i] + j;
}
void short_outer(void)
{
    int i, j;
    for (j = 0; j < 3; j++)
        for (i = 0; i < 4; i++)
            m[j][i] = x[i] + j;
}
void long_body(void)
{
    int i;
    /* OR with 1 makes the divisor odd, hence never zero; the furthest read is x[35]. */
    for (i = 0; i < 30; i++)
        y[i] = (x[i] * 3 + x[i + 1] * 5 + x[i + 2] * 7) / (x[i + 3] | 1) + (x[i + 4] ^ x[i + 5]) * (x[i + 6] - 9);
}
