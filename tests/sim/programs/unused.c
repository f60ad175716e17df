/* Code and data that nothing reaches: a call tree whose root no one calls, a
 * variable no one reads, and a function reached only through a table. */
#include "out.h"

int spare_flag = 3;

int spare_leaf(int x) { return x * 5 + 1; }
int spare_mid(int x) { return spare_leaf(x) - spare_leaf(x + 2); }
int spare_root(int x) { return spare_mid(x) + spare_mid(x + 1); }

int twice(int x) { return x + x; }
int (*const steps[])(int) = {twice};

int main(void)
{
    int i, s = 1;
    for (i = 0; i < 3; i++)
        s = steps[0](s) + i;
    put_hex(s);
    return 0;
}
