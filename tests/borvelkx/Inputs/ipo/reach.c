#include <stdio.h>

/* Only the second definition of t reaches the assignment of m that the
 * branch reads: k steers nothing. */
int pick(int n, int k)
{
    int t, m;
    t = k;
    printf("%d\n", t);
    t = n;
    m = t * 2;
    if (m > 3)
        return 1;
    return 0;
}

/* Both definitions of t reach m = t, one of them along the path that
 * passes by the assignment in the branch. */
int join(int a, int b, int c)
{
    int t, m;
    t = c;
    printf("%d\n", t);
    if (a > 0)
        t = b;
    m = t;
    if (m > 3)
        return 1;
    return 0;
}

int main(void)
{
    printf("%d %d %d\n", pick(1, 9), pick(5, 0), join(1, 7, 0));
    return 0;
}
