/* The caller's unit of xunit.sh: the functions it calls are defined in
 * xunit_callee.c; total and wide are defined here and used there too. */
#include <stdio.h>

struct pt { int x; short y; char tag[3]; };
extern struct pt origin;
int g(int x);
int k(int x);
int count_of(void);
int sum_arr(int n);
int mover(struct pt *p, int d);
double halve(double v);
int say(int v);
int via(int v);
int leaf(int v);
int pick(int *p);
const char *word(int i);
int ticket(void);
int hop(int n);
int third(int i);
int shifted(int d);
int pair(int i);
const char *tag(int i);
int peek(int i);
int *at3(void);
int *step2(void);
const char *tail(void);
int letter(int i);
int from2(int i);
int total;
long wide = 7;

int main(void)
{
    int i, s = 0, t, c, r, a, m, v, w, z, q;
    double h;
    struct pt local;
    local.x = 1;
    local.y = 2;
    for (i = 1; i <= 5; ++i)
        s += g(i);
    t = g(-4);
    c = count_of();
    r = k(3);
    a = sum_arr(4);
    m = mover(&local, 5) + mover(&origin, -1);
    h = halve(9.0);
    v = say(3);
    w = via(4) + leaf(2);
    z = pick(0);
    q = pick(&z);
    printf("%d %d %d %d %d %ld %d %d %d %d %d %d %d %d\n", s, t, total, c, r, wide, a, m, (int)(h * 10), v, w, z,
           q, local.x + origin.x);
    i = ticket();
    i += ticket();
    printf("%s %s %d %d %d %d %d\n", word(0), word(z), i, ticket(), hop(4), third(1) + third(2), shifted(3));
    printf("%d %s %d %s\n", pair(0) + pair(1), tag(1), peek(0) * 10 + peek(1), tag(0));
    printf("%d %d %s %d %d\n", *at3(), *step2(), tail(), letter(2), from2(3));
    return 0;
}
