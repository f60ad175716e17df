/* d[i] takes the old a[i] before the quotient replaces it. */
double a[200], b[200], c[200], d[200];

void unit(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        d[i] = a[i] + 1.0;
        a[i] = (b[i] / c[i]) * 1.0;
    }
}
