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
