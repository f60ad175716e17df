/* The caller's unit of the deletion cases of inline-units.test. */
#include <stdio.h>

int apply(int v);
int user(int v);
int bump(int v);
int relay(int v);
int tri(int v);
int lab(int i);
int (*hook)(int) = bump;
int bias = 4;
int scale3(int v) { return v * 3 + bias; }
const char *label(int i) { return i ? "on" : "off"; }

int main(void)
{
    /* Kept apart from the later relay call because note accumulates in a static: 2 gives 5 here,
       then 3 gives 9, so their sum prints 14. */
    int r = relay(2);
    printf("%d %d %d %d %d\n", apply(3), apply(4), user(5), bump(2) + hook(1), r + relay(3));
    printf("%d %d %d\n", tri(5), lab(0), lab(1));
    return 0;
}
