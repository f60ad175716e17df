/*
 * Calls fill once for each k and prints a weighted sum; g[17] is 2 with the fill of band_fill.c
 * and 4 with that of band_halve.c.
 */
#include <stdio.h>
#define N 64
#define M 16
int g[N * M];
void fill(int k);
int main(void)
{
    int k, s = 0;
    for (k = 0; k < N; k++)
        fill(k);
    for (k = 0; k < N * M; k++)
        s += g[k] * (k % 7 + 1);
    printf("%d %d %d %d\n", g[0], g[17], g[N * M - 1], s);
    return 0;
}
