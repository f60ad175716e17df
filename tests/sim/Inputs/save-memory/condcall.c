/* A global defined on one iteration of a loop and read on every one, which
 * a call on another iteration changes too. */
#include <stdio.h>

int gx = 3;

static void setx(int v) { gx = v + 11; }

static int run(int a)
{
    int i, s = 0;
    for (i = 0; i < 8; i++) {
        if (i == 2)
            gx = a;
        s += gx * 7;
        if (i == 5)
            setx(i);
    }
    return s;
}

int main(void)
{
    int s = run(4);
    printf("%d %d\n", s, gx);
    return 0;
}
