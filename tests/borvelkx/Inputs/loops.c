int g(int);
int f(int n)
{
    int s = 0;
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < i; j++)
            s += g(j);
    while (s > 100)
        s -= 3;
    return s;
}
