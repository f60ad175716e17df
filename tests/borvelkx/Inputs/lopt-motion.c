int lic(int *a, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = 100000;
    return 0;
}

typedef union { float f; unsigned int u; } bits;

unsigned int members(const float *v, int n)
{
    bits b;
    unsigned int s = 0;
    int i;
    b.u = 0;
    for (i = 0; i < n; i++) {
        s += b.u >> 8;
        b.f = v[i];
    }
    return s;
}
