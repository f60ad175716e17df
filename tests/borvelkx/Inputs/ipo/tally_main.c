#include <stdio.h>
#define N 1024
int g[N];
int count;
void tally(int k);
int main(void)
{
    int k;
    for (k = 0; k < N; k++)
        g[k] = k * 5 + 1;
    for (k = 0; k < N; k++)
        tally(k);
    printf("%d %d\n", g[N - 1], count);
    return 0;
}
