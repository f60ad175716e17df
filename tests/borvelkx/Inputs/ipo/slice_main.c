#include <stdio.h>
#define N 1000
int g[N];
int v[N];
void fill(int i);
int main(void)
{
    int i, s = 0;
    for (i = 0; i < N; i++)
        fill(i);
    for (i = 0; i < N; i++)
        v[i] = g[i] * 3 + i / 7;
    for (i = 0; i < N; i++)
        s += v[i] - g[i];
    printf("%d %d %d %d\n", g[5], g[999], v[999], s);
    return 0;
}
