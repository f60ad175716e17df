/* Loops vary in trip count and in what one pass hands to the next. */
double p[16][64], q[17][64];
void pairs(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 64; j++)
            p[i][j] = q[i][j] + q[i + 1][j];
}
int t[50][2], u[50][2];
void small(void)
{
    int i, j;
    for (i = 0; i < 50; i++)
        for (j = 0; j < 2; j++)
            t[i][j] = u[i][j] + 1;
}
float sa[64], sb[64], sc[64];
void free_copies(void)
{
    int i;
    float w;
    for (i = 0; i < 64; i++) {
        w = sb[i] * sc[i];
        /* w is set anew in each pass, so the passes are independent. */
        sa[i] = w + sb[i];
    }
}
void carried(void)
{
    int i;
    for (i = 1; i < 64; i++)
        sa[i] = sa[i - 1] * sc[i] + sb[i];
}
float run;
void running(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        /* Uses the run left by the previous pass, and on the first pass by the caller; the last
           sb[i] stays in run. */
        sa[i] = run * sc[i];
        run = sb[i];
    }
}
void short_trip(void)
{
    int i;
    for (i = 0; i < 6; i++)
        sa[i] = sb[i] * sc[i];
}
