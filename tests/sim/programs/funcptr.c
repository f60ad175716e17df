/* Function pointers: in a table, as arguments, returned, in a structure. */
#include "out.h"

int add(int a, int b) { return a + b; }
int sub(int a, int b) { return a - b; }
int mul(int a, int b) { return a * b; }
int (*table[])(int, int) = {add, sub, mul};

int apply(int (*f)(int, int), int a, int b) { return f(a, b); }
/* Returns a pointer to a function of two ints. i must not be negative, since % would keep its
   sign; pick(5) takes 5 % 3 = 2, which is mul. */
int (*pick(int i))(int, int) { return table[i % 3]; }

struct op {
    const char *name;
    int (*fn)(int, int);
};
struct op ops[] = {{"add\n", add}, {"mul\n", mul}};

int main(void)
{
    int i, s = 1;
    /* The result feeds the next call, so the order matters: 3, 0, 0, 5, -1, ... down to -80. */
    for (i = 0; i < 9; i++)
        s = apply(table[i % 3], s, i + 2);
    put_hex(s);
    put_hex(pick(5)(6, 7));
    for (i = 0; i < 2; i++) {
        put_str(ops[i].name);
        put_hex(ops[i].fn(12, 5));
    }
    return (*table[0])(2, 3);
}
