/*
 * f clears g, then builds each row of h from the element to its left, which is why j starts at 1.
 */
#include <stdio.h>
int g[10];
int h[4][5];
void f(int n)
{
    int i, j;
    for (i = 0; i < 10; i++)
        g[i] = 0;
    /* i + 2 is at most 5 here, so the index into g is i on every trip. */
    for (i = 0; i < 4; i++)
        for (j = 1; j < n; j++)
            h[i][j] = h[i][j - 1] + g[i + 2 < 10 ? i : 0];
}
int main(void)
{
    f(5);
    printf("%d %d\n", g[3], h[3][4]);
    return 0;
}
