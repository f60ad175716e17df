/* Nests divide in the inner loop, and the quotient may or may not depend on the outer j. */
double a[64], b[64], c[8][64], d[8][64];

void guarded(int m)
{
    int i, j;
    /* With m zero or less, no division runs at all. */
    for (j = 0; j < m; j++)
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / a[i] + d[j][i];
}

void known(void)
{
    int i, j;
    for (j = 0; j < 8; j++)
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / a[i] + d[j][i];
}

void changing(void)
{
    int i, j;
    /* j enters the divisor, so each row needs its own quotients. */
    for (j = 0; j < 8; j++)
        for (i = 0; i < 64; i++)
            c[j][i] = b[i] / (a[i] + j) + d[j][i];
}
