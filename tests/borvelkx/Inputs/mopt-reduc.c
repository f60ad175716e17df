/* Loops that walk arrays or multiply by a counter, with steps from one to six and indexes that are
   plain, scaled or offset from each other. */
int red(int *a)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t += a[i];
    return t;
}

int weight2(int *a, int n, int k)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += a[i] * k - k;
    return s;
}

int weight3(int *a, int n, int k)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += (a[i] * k - k) ^ k;
    return s;
}

void group(int *d, const int *a, int n)
{
    int i;
    /* The last pass reads a[n], so a needs n + 1 elements. */
    for (i = 1; i < n; i++)
        d[i] = a[i - 1] + a[i + 1];
}

int five(const int *a, int n)
{
    int i = 0, t = 0;
    /* Five increments make one step of 5: n = 12 reads a[0], a[5] and a[10]. */
    while (i < n) {
        t += a[i];
        i++;
        i++;
        i++;
        i++;
        i++;
    }
    return t;
}

int six(const int *a, int n)
{
    int i = 0, t = 0;
    /* The step is 6 here, so n = 12 reads only a[0] and a[6]. */
    while (i < n) {
        t += a[i];
        i++;
        i++;
        i++;
        i++;
        i++;
        i++;
    }
    return t;
}

int product(int n, int k)
{
    int i, t = 0;
    /* Both products are equal, so a pass mixes in 2 * i * k for even i. */
    for (i = 0; i < n; i += 2)
        t ^= i * k + k * i;
    return t;
}

int shifted(const int *a, int n, int m)
{
    int i, t = 0;
    /* Both indexes move by 3: n = 1 reads elements 1 and 3, then 4 and 6. */
    for (i = 0; i < m; i++)
        t += a[i * 3 + n] - a[i * 3 + n + 2];
    return t;
}

void fold(int *a, const int *b, int n, int m)
{
    int i;
    /* b may overlap a[n], so a later b[i] can depend on the store made here. */
    for (i = 0; i < m; i++)
        a[n] = a[n] * 3 + b[i];
}

int m[4][8];

int rows(int n)
{
    int i, s = 0;
    /* One i serves three rows of m, and n may be at most 8, a row's length. */
    for (i = 0; i < n; i++)
        s = s * 3 + m[0][i] + m[1][i] * m[3][i];
    return s;
}

int in_step(const int *a, const int *b, int n)
{
    int i, j = 3, t = 0;
    for (i = 0; i < n; i++) {
        /* j stays i + 3, so b needs n + 3 elements. */
        t += a[i] * b[j];
        j++;
    }
    return t;
}
