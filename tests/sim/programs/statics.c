/* Statics of one name: a block static in each of two functions, one of them
 * without initial value, and a file static, each its own object; string
 * literals shared and apart. */
#include "out.h"

static int n = 500;

int up(void)
{
    static int n = 5;
    return ++n;
}

int down(void)
{
    static int n;
    return --n;
}

const char *pick(int i)
{
    static const char *names[] = {"zero", "one", "two"};
    return i >= 0 && i < 3 ? names[i] : "many";
}

int main(void)
{
    int a = up(), b = down(), c = up(), d = down();
    put_hex((unsigned int)(a * 1000 + b * 100 + c * 10 + d + n));
    put_str(pick(1));
    put_str(" ");
    put_str(pick(7));
    put_str("\n");
    n = down();
    return n + 3;
}
