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
int ms[4] = {97, 1000003, 13, 89};
int r[4];
/* each scan in an iteration of its own */
int main(void)
{
    int i;
    for (i = 0; i < 4; i++)
        r[i] = scan(ms[i]);
    for (i = 0; i < 4; i++)
        printf("%d\n", r[i]);
    return 0;
}
