/* Both loops carry d[i - 1] into d[i]; wide adds two more multiplications per iteration. */
double d[64], e[64], f[64];

void wide(void)
{
    int i;
    for (i = 1; i < 64; i++)
        d[i] = d[i - 1] * 0.5 + (e[i] * f[i] + e[i] * 2.0);
}

void narrow(void)
{
    int i;
    for (i = 1; i < 64; i++)
        d[i] = d[i - 1] * 0.5 + e[i];
}
