/* Loops that read elements at i or at a fixed distance from it, or reuse an unchanging product. */
signed char c[200];
int a[120], b[120];

void neighbours(int *d, const int *s, int n)
{
    int i;
    for (i = 1; i < n; i++)
        d[i] = s[i - 1] - 3 * s[i + 1];
}

int after_update(int n)
{
    int i = 0, t = 0;
    while (i < n) {
        /* i moves first, so elements 1 to n are used and n may be at most 119. */
        i++;
        t = t * 5 + a[i];
        b[i] = t;
    }
    return t;
}

int far_chars(int n)
{
    int i, t = 0;
    /* n up to 110 keeps c[i + 90] inside c. */
    for (i = 0; i < n; i++) {
        t += c[i];
        if (t & 1)
            t ^= c[i + 90];
    }
    return t;
}

int invariant_product(const int *a, int n, int k, int m)
{
    int i, s = 0;
    /* k * m is used three times a pass and does not change. */
    for (i = 0; i < n; i++)
        s += a[i] * (k * m) + (a[i] ^ (k * m)) - (k * m);
    return s;
}
