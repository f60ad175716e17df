#include <stdio.h>
#define N 512
int g[N];
int tmp[4];
int mix(int k);
int main(void)
{
    int k, j, s = 0;
    for (k = 0; k < N; k++) {
        for (j = 0; j < 4; j++)
            tmp[j] = k * (j + 1);
        g[k] = mix(k);
    }
    for (k = 0; k < N; k++)
        s += g[k];
    printf("%d %d %d\n", g[7], g[N - 1], s);
    return 0;
}
