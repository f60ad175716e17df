/* a loop of doubles: a candidate for preloads into slide registers */
void dscale(double *a, const double *b, double c)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = b[i] * c;
}
