/* A global that only a call on one way of a loop's branch changes, read on
 * every iteration after the branch. */
#include <stdio.h>

int g = 2;
int out[8];

static void tick(int k) { g += k; }

int main(void)
{
    int i, s = 0;
    for (i = 0; i < 8; i++) {
        if (i & 1)
            tick(i);
        out[i] = g * 5 + 1;
        s += out[i];
    }
    printf("%d %d %d\n", s, g, out[7]);
    return 0;
}
