/* Loops convert k[i] to double and compute elements of a and b from it, under a variable bound, a
   step of two, a guard and a temporary. */
double a[300], b[300];
int k[300];

void variable(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        a[i] = (double)k[i] * 2.0;
        b[i] = a[i] + 1.0;
    }
}

void stepped(int n)
{
    int i;
    for (i = 1; i < n; i += 2) {
        a[i] = (double)k[i] - 0.5;
        b[i] = a[i] * 3.0;
    }
}

void guarded(int n, int m)
{
    int i;
    if (m > 0)
        for (i = 0; i < n; i++) {
            a[i] = (double)k[i] * 4.0;
            b[i] = a[i] - 2.0;
        }
    /* Runs whether or not the loop did, and after it, so b[0] ends as 1.0. */
    b[0] = 1.0;
}

void carried(int n)
{
    int i;
    double t;
    for (i = 0; i < n; i++) {
        /* t takes twice the old a[i] before the last statement overwrites that element. */
        t = a[i] * 2.0;
        b[i] = (double)k[i] + t;
        a[i] = t - 1.0;
    }
}
