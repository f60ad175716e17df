/* Loop updates computed in a temporary and copied back into the loop's
 * variable at the back edge. */
extern void keep(int);

int chain(const int *p, int n)
{
    int s = 1, i;
    for (i = 0; i < n; i++)
        s = s * 3 + p[i];
    keep(s);
    for (i = 0; i < n; i++)
        s = s * 5 + p[i];
    return s;
}

int fold(const unsigned char *p, int n)
{
    unsigned char sum = 0;
    int i;
    for (i = 0; i < n; i++)
        sum = (unsigned char)(sum * 3 + p[i]);
    return sum;
}

/* The update is a sum that begins with another register: t + (x + k) is
 * computed as x copied, t added, k added, and copied back into t. */
int coefficient(int n, int k)
{
    int i, t = 0;
    for (i = 0; i < 25; i++)
        t += n * i * i + k;
    return t;
}
