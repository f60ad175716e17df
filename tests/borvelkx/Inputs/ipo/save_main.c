#include <stdio.h>
#define N 200
int r[N];
int counter(int i);
int scaled(int i);
int main(void)
{
    int i, s = 0;
    for (i = 0; i < N; i++)
        r[i] = counter(i);
    for (i = 0; i < N; i++)
        s += scaled(r[i] % 97);
    printf("%d %d %d\n", r[10], r[N - 1], s);
    return 0;
}
