/* Quotients are computed over a run-time count n, at most 3000. */
double a[3000], b[3000], c[3000], d[3000], e[3000];

void part(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i] / c[i] + d[i];
}

void two(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i] / c[i] - d[i] / e[i];
}
