/* Sums b * i for i below a, so f(4, 2) is 2 * 6 = 12. */
int g(int, int);
int k;
int f(int a, int b)
{
    int i, s = 0;
    for (i = 0; i < a; i++)
        s += b * i;
    return s;
}
