/* Adds up m dot products of n + 1 terms; a advances 8 doubles per row while b restarts. n must not
   be negative, since the inner loop tests at its end. */
double nest(double *a, double *b, int n, int m)
{
    double t = 0;
    int j;
    for (j = 0; j < m; j++) {
        double s = 0;
        int i = 0, k = n + 1;
        do {
            s += a[i] * b[i];
            i++;
        } while (--k);
        t += s;
        a += 8;
    }
    return t;
}

/* Row j has n + j + 1 terms: n = 2 and m = 3 give 3, 4 and 5. */
double grow(double *a, double *b, int n, int m)
{
    double t = 0;
    int j;
    for (j = 0; j < m; j++) {
        double s = 0;
        int i = 0, k = n + j + 1;
        do {
            s += a[i] * b[i];
            i++;
        } while (--k);
        t += s;
        a += 8;
    }
    return t;
}
