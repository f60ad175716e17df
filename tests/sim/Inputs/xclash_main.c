/* The caller's unit of the message test of inline-units.test: total is an
 * int here and unsigned in xclash_callee.c. */
#include <stdio.h>
int total = 5;
int bump(int v);
int main(void)
{
    int r = bump(3);
    printf("%d %d\n", r, total);
    return 0;
}
