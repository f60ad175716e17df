/* Each a[i + 2] is a[i] + 4, since b[2] holds 4. */
int a[100], b[4];
int f(int n)
{
    int i, k = 2;
    for (i = 0; i < 3; i++)
        b[i] = i + k;
    for (i = 0; i < n; i++)
        a[i + k] = a[i] + b[k];
    return a[5];
}
