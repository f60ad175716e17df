#include <stdio.h>
#define N 400
int t[N];
int total;
void step(int i);
void keep(int i);
int main(void)
{
    void (*f)(int) = step;
    int i;
    for (i = 0; i < N; i++)
        f(i);
    for (i = 0; i < N; i++)
        keep(i);
    printf("%d %d %d %d\n", t[0], t[N - 1], t[N / 2], total);
    return 0;
}
