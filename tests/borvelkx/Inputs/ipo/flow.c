/* Procedures whose summaries depend on the order of their statements: a
 * global set before it is read, one set on one path only, a loop that
 * calls, a call whose result is stored with another global read beside it, a loop that sets a global on
 * every trip, a loop entered in its middle as well (not reducible), and
 * two that never return (never called): one whose loop only counts, one
 * whose loop calls. */
#include <stdio.h>
int g, h, k, m = 5;
void bump(void) { g = g + 1; }
int set_then_read(int a)
{
    h = a;
    return h + g;
}
int maybe(int a)
{
    if (a) h = 1;
    return h;
}
int calls_in_loop(int n)
{
    int i;
    for (i = 0; i < n; i++) bump();
    return g;
}
int stored(void)
{
    k = set_then_read(2) + m;
    return k;
}
int loop_sets(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        k = i;
        s += k;
    }
    return s;
}
int two_entries(int n)
{
    int i = 0;
    if (n > 3) goto inside;
top:
    i++;
    bump();
inside:
    i += 2;
    if (i < n) goto top;
    return i;
}
void forever(void)
{
    for (;;) g++;
}
void spin(void)
{
    for (;;) bump();
}
int main(void)
{
    int a = set_then_read(3);
    int b = maybe(0);
    int c, d, e, f;
    b += maybe(1) * 10;
    c = calls_in_loop(4);
    d = stored();
    e = loop_sets(5);
    f = two_entries(9) * 100 + two_entries(2);
    printf("%d %d %d %d %d %d %d %d %d\n", a, b, c, d, e, f, g, h, k);
    return 0;
}
