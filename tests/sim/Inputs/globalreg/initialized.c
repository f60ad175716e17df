/* Beside the variables #pragma global_register binds: a file-scope static it
 * names stays in memory with its initial value (warning 1402), as does a
 * static of a block that has the name of a bound variable (the pragma names
 * no block's statics), and an initialized global the pragma does not name;
 * a bound variable declared extern before its definition, which has no
 * initializer, lives in its register. */
#include "out.h"

#pragma global_register(k=R9, s=R10, n=R11)
static int s = 7;
extern int n;
int n;
int k;
int plain = 5;

static int count(void)
{
    static int k = 40;
    return ++k;
}

static void add(int x)
{
    n += x * plain;
    k ^= x;
}

int main(void)
{
    int i;
    k = 3;
    n = 0;
    for (i = 0; i < 5; i++) {
        add(i);
        s += count();
        plain++;
    }
    put_hex((unsigned)k);
    put_hex((unsigned)n);
    put_hex((unsigned)s);
    put_hex((unsigned)count());
    return s == 7 + 41 + 42 + 43 + 44 + 45 ? 0 : 1;
}
