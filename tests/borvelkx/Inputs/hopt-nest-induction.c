/* A variable counted in the innermost loop of a nest and carried across the
 * outer loops, in nests of two and three loops, and in one whose middle loop
 * steps by 2, which is left; a variable stepped by an outer loop that holds
 * two inner loops. */
int a[4000];
int chain2(int n)
{
    int i, j, k = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < 10; j++) {
            a[k] = i;
            k = k + 1;
        }
    return 0;
}
int deep3(void)
{
    int i, j, l, k = 0;
    for (i = 0; i < 10; i++)
        for (j = 0; j < 10; j++)
            for (l = 0; l < 10; l++) {
                a[k] = j;
                k = k + 1;
            }
    return 0;
}
int bytwo(void)
{
    int i, j, l, k = 0;
    for (i = 0; i < 10; i++)
        for (j = 0; j < 10; j += 2)
            for (l = 0; l < 10; l++) {
                a[k] = j;
                k = k + 1;
            }
    return 0;
}
int twoinner(void)
{
    int i, j, m = 0;
    for (i = 0; i < 10; i++) {
        for (j = 0; j < 10; j++)
            a[j + 100] = i;
        for (j = 0; j < 10; j++)
            a[j + 200] = i;
        a[m + 300] = i;
        m = m + 2;
    }
    return 0;
}
