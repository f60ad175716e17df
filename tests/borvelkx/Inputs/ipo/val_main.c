/* Values the interprocedural run propagates: a callee that always returns
 * 7 (and one whose returns differ), static callees whose formals every
 * call passes the same constant, one whose calls pass different constants,
 * a formal changed through a pointer before it is passed on, a global's
 * initial value in a static callee, and two procedures that call each
 * other. */
#include <stdio.h>
int seven(int a);
int twice(int x);
int sign(int a);
int g = 4;
static int loopsum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) s += i;
    return s;
}
static int pick(int n, int m)
{
    if (m > 3) n = n + 1;
    return n * 2 + m;
}
static short narrow(short h) { return (short)(h + 1); }
static int square(int k) { return k * k; }
static int inner(int m) { return m + 1; }
static int viaptr(int n)
{
    int *p = &n;
    *p = 3;
    return inner(n);
}
static int addg(int k) { return k + g; }
static int odd(int n);
static int even(int n) { return n == 0 ? 1 : odd(n - 1); }
static int odd(int n) { return n == 0 ? 0 : even(n - 1); }
int main(void)
{
    int x = seven(1);
    int z = loopsum(10) + loopsum(10);
    int p = pick(5, 4) + pick(5, 1);
    int q = square(3) + square(4);
    int w, v = viaptr(5), n = sign(-3) * 10 + sign(4), r = addg(1) * 10 + even(6);
    seven(2);
    w = twice(g + 3);
    printf("%d %d %d %d %d %d %d %d %d\n", x, z, p, q, w, narrow(7), v, n, r);
    return x != 7;
}
