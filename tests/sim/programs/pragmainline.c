/* Functions named by #pragma inline, which the optimizing back end expands
 * at each call without -inline: an external function called three times
 * (its body stays for other units), a static one (deleted once its calls
 * are expanded), one calling another (expanded from the leaves up), one
 * with a loop and a local array, and a recursive one (left as a call). */
#include "out.h"

#pragma inline(add3, scaled, leafsum, fill, fact)

int add3(int a, int b, int c) { return a + b + c; }
static int scaled(int v, int k) { return add3(v, v, v) * k; }
static int leafsum(int n)
{
    int i, s = 0;
    for (i = 1; i <= n; i++)
        s += scaled(i, 2);
    return s;
}
static int fill(int n)
{
    int a[8], i, s = 0;
    for (i = 0; i < 8; i++)
        a[i] = i * n;
    for (i = 0; i < 8; i += 2)
        s += a[i] - a[i + 1];
    return s;
}
static int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }

int g = 7;

int main(void)
{
    int x = g;
    put_hex(add3(x, 2, 3));
    put_hex(add3(add3(1, 2, 3), x, -x));
    put_hex(scaled(x, 5));
    put_hex(leafsum(10));
    put_hex(fill(x) + fill(3));
    put_hex(fact(7));
    return 0;
}
