/* The caller's unit of the deletion cases of inline-units.test. */
#include <stdio.h>

int apply(int v);
int user(int v);
int bump(int v);
int relay(int v);
int (*hook)(int) = bump;

int main(void)
{
    int r = relay(2);
    printf("%d %d %d %d %d\n", apply(3), apply(4), user(5), bump(2) + hook(1), r + relay(3));
    return 0;
}
