/* A loop whose body calls a function that changes a global the loop reads
 * elsewhere. */
#include <stdio.h>

int g, h;

static void tick(int k) { g += k; }

int main(void)
{
    int i, s = 0;
    h = 4;
    for (i = 0; i < 8; i++) {
        tick(i);
        s += i * h;
    }
    printf("%d %d %d\n", s, g, h);
    return 0;
}
