double a[200], b[200], c[200], d[200], e[200], f[200], g[200], h[200];

void regions(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        f[i] = a[i] + b[i] * c[i];
        g[i] = c[i] - d[i];
        if (e[i] > 0.0)
            h[i] = a[i] * d[i] + e[i];
        else
            h[i] = b[i] - e[i];
        c[i] = a[i] + e[i] + b[i] + d[i];
    }
}

void backward(int n)
{
    int i;
    for (i = 1; i < n; i++) {
        f[i] = a[i] + b[i] + g[i - 1];
        if (d[i] > 10.0)
            h[i] = f[i] * 2.0;
        g[i] = c[i] + d[i] + e[i];
    }
}

void three(void)
{
    int i;
    for (i = 0; i < 3; i++) {
        f[i] = a[i] + b[i] + c[i];
        if (c[i] < 0.0)
            g[i] = d[i] * 3.0;
        h[i] = e[i] + a[i] + d[i] + b[i];
    }
}

/* a volatile object read by the first statement and the last: the pieces
 * would read it for every iteration of the first before the last's */
volatile double vr;

void volatile_reads(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        f[i] = a[i] + b[i] * vr;
        g[i] = c[i] - d[i];
        if (e[i] > 0.0)
            h[i] = a[i] * d[i] + e[i];
        c[i] = a[i] + e[i] + b[i] + vr;
    }
}
