/* A loop that reads a global on one arm and calls a procedure that adds
 * to it on the other. */
#include <stdio.h>
extern int count;
void bump(int i);
int main(void)
{
    int i, s = 0;
    for (i = 0; i < 64; i++) {
        if (i & 1)
            bump(i);
        else
            s += count;
    }
    printf("%d %d\n", count, s);
    return 0;
}
