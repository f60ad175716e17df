#include <stdio.h>
#define N 256
int weigh(int k);
/* the last k whose weight leaves 3 over m (-1 when none does), and the
 * last k whose weight leaves 1 over 7m (-2 when none does) */
int scan(int m)
{
    int k, v, last = -1, far = -2;
    for (k = 0; k < N; k++) {
        v = weigh(k);
        if (v % m == 3)
            last = k;
        if (v % (7 * m) == 1)
            far = k;
    }
    return last * 1000 + far;
}
int main(void)
{
    printf("%d\n", scan(97));
    printf("%d\n", scan(1000003));
    printf("%d\n", scan(13));
    printf("%d\n", scan(89));
    return 0;
}
