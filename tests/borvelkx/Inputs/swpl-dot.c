double dot(double *a, double *b) { double s = 0; int i; for (i = 0; i < 100; i++) s += a[i] * b[i]; return s; }
/* a count the caller gives, counted down to zero by the loop itself */
double dot_down(double *a, double *b, int n)
{
    double s = 0;
    int i = 0, k = n + 1;
    do {
        s += a[i] * b[i];
        i++;
    } while (--k);
    return s;
}
