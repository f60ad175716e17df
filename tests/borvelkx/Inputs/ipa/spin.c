/*
 * n starts at 0, so main skips spin, which would never return, and prints 0.
 */
#include <stdio.h>
int g[4];
int n;
void spin(void)
{
    int i;
    for (;;)
        for (i = 0; i < 4; i++)
            g[i] = g[i] + 1;
}
int main(void)
{
    if (n > 5)
        spin();
    printf("%d\n", g[1]);
    return 0;
}
