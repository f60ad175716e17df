/* Three loops differ in what outlives them: a[] is filled, while idle() returns the last loop's
   exit count, the first multiple of 3 not below n (10 gives 12). */
int a[64];
int idle(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t = a[i] * 2;
    for (i = 0; i < n; i++)
        a[i] = i;
    for (i = 0; i < n; i += 3)
        ;
    return i;
}
