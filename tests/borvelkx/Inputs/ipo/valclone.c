#include <stdio.h>

static int count;

/* k is only arithmetic: no clone */
int twice(int k)
{
    return k + k;
}

/* n steers the loop: calls passing 5 and one passing 7; each passes on
 * n + 1 */
int sum_to(int n, int step)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += i * step;
    count += twice(n + 1);
    return s;
}

int main(void)
{
    int a = sum_to(5, 1);
    int b = sum_to(5, 2);
    int c = sum_to(7, 3);
    printf("%d %d %d %d %d %d\n", a, b, c, twice(5), twice(7), count);
    return 0;
}
