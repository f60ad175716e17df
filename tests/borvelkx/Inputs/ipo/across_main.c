/*
 * Each g[k] depends on k alone; the sum weights elements by k % 5 + 1, so values that change
 * places usually change s.
 */
#include <stdio.h>
#define N 1024
int g[N];
int weigh(int k);
int main(void)
{
    int k, s = 0;
    for (k = 0; k < N; k++)
        g[k] = weigh(k);
    for (k = 0; k < N; k++)
        s += g[k] * (k % 5 + 1);
    printf("%d %d %d %d\n", g[0], g[17], g[N - 1], s);
    return 0;
}
