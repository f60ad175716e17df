/*
 * Both procedures add to g, so its zero start matters: fill puts 34 and 50 into g[17], then
 * fill_direct adds 1, making 85.
 */
#include <stdio.h>
int g[64];
void fill(int k);
void fill_direct(int k);
int main(void)
{
    int k, s = 0;
    for (k = 0; k < 4; k++)
        fill(k);
    for (k = 0; k < 4; k++)
        fill_direct(k);
    for (k = 0; k < 64; k++)
        s = s * 3 + g[k];
    printf("%d %d %d %d\n", g[0], g[17], g[63], s);
    return 0;
}
