/* Floating values that a block-local temporary carries into a copy. */
double dsum(const double *p, int n)
{
    double s = 0.5;
    int i;
    for (i = 0; i < n; i++)
        s += p[i];
    return s;
}

float fsum(const float *p, int n)
{
    float s = 0.5f;
    int i;
    for (i = 0; i < n; i++)
        s += p[i];
    return s;
}

extern void keep(double *);

/* more values than registers: the products go to frame slots */
double spill(int n, double m)
{
    double a = n, c = n + m, d = n - m, e = n * m, g = m * 3, h = m + 1, k = m - 2;
    double v[2];
    int i;
    for (i = 0; i < n; i++) {
        a += c * d; c += e * g; d += h * k; e += a * c; g += h * d; h += a; k += e;
    }
    v[0] = a;
    keep(v);
    return a + c + d + e + g + h + k;
}
