/* Loops of 100, 4, 10 and n passes; the first call trips(4) returns 45 + 10 + 4 = 59. */
int a[100], b[100];
int trips(int n)
{
    int i, s = 0;
    for (i = 0; i < 100; i++)
        a[i] = i;
    for (i = 0; i < 4; i++)
        b[i] = a[i] + 1;
    for (i = 0; i < 10; i++)
        s += a[i];
    for (i = 0; i < n; i++)
        s += b[i];
    return s + i;
}
