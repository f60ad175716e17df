#include <stdio.h>

int sum_to(int n, int step)
{
    static struct { int calls; int total; } seen;
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += i * step;
    seen.calls++;
    seen.total += s;
    return s + seen.calls * 1000 + seen.total % 7;
}

int main(void)
{
    int a = sum_to(5, 1);
    int b = sum_to(5, 2);
    int c = sum_to(7, 3);
    printf("%d %d %d\n", a, b, c);
    return 0;
}
