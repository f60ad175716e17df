/* (a | b) is computed again after the loop: it stays in the loop, and the
 * subexpression elimination computes it once above the loop's guard */
int after(int a, int b, int n)
{
    int s = 0;
    int i;
    for (i = 0; i < n; ++i)
        s += (a | b) + i;
    return s + (a | b);
}

/* a product by 4 is one shift of k's register: it stays */
int scaled(int *a, int k, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = k * 4 + i;
    return 0;
}

/* the loop adds doubles, which is a call of the runtime on a model without
 * double registers: the product stays there, and leaves where the model has
 * them */
double dsum(double *d, double x, double y, int n)
{
    int i;
    for (i = 0; i < n; i++)
        d[i] = d[i] + x * y;
    return d[0];
}

/* with no other call in the loop the double product leaves it */
int dstore(double *d, double x, double y, int n)
{
    int i;
    for (i = 0; i < n; i++)
        d[i] = x * y;
    return 0;
}

/* the low word of a long long times 4 is one shift of that word: it stays */
static long long sw;
static int sa[3][4];
int lowword(void)
{
    int k;
    for (sw = 0; sw < 3; sw++)
        for (k = 0; k < 4; k++)
            sa[sw][k] = k;
    return 0;
}
