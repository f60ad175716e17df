/* A static procedure cloned for its constant loop bound: two calls pass 5,
 * one passes 7; each counts in the function's static, which the clone
 * shares with its origin. */
#include <stdio.h>

static int sum_to(int n, int step)
{
    static int calls;
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += i * step;
    calls++;
    return s * 10 + calls;
}

int main(void)
{
    int a = sum_to(5, 1);
    int b = sum_to(5, 2);
    int c = sum_to(7, 3);
    printf("%d %d %d\n", a, b, c);
    return 0;
}
