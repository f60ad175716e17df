/* Values that hold at some calls of a procedure and not at others: a
 * constant a loop sets before each call, one a branch changes on one path,
 * globals a callee sets or changes, and a procedure that calls itself with
 * a local it sets afresh on every activation. */
#include <stdio.h>
int pick(int a);
void bump(void);
void setq(void);
int t, q, sink;
static int total;
static void use(int a, int i) { total += a * 10 + i; }
static int show(int m) { return m * 3; }
static int show2(int v) { return v + 100; }
static int useq(int v) { return v * 2; }
static int getq(void)
{
    setq();
    return q;
}
static void rec(int n)
{
    int x = n;
    if (n > 0) {
        rec(n - 1);
        printf("rec %d\n", x);
    }
    x = 7;
    sink += x;
}
int main(void)
{
    int i, k = 0, m = 2;
    for (i = 0; i < 3; i++) {
        k = 5;
        use(k, i);
    }
    if (pick(4) > 0) m = 3;
    t = 1;
    bump();
    setq();
    printf("%d %d %d %d %d %d\n", total, show(m), show2(t), useq(q), getq(), k);
    rec(2);
    printf("%d\n", sink);
    return 0;
}
