/* The caller's unit of xunit.sh: the functions it calls are defined in
 * xunit_callee.c; total and wide are defined here and used there too. */
#include <stdio.h>

/* Drives the functions of the other unit and prints their results on a few lines, so that calls,
   shared variables and structures passed both by value and by address are exercised across the
   boundary between the units. Results are gathered in locals first and printed afterwards. The
   prototypes and the two structure layouts have to agree with the callee's unit, because the
   compiler sees only one side at a time. */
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
struct blk { double d; int w[9]; char c; };
struct pt reflect(struct pt p);
struct pt make_pt(int x);
int nth_x(struct pt *v, int i);
struct blk spread(struct blk b, int k);
/* Without an initializer this starts at zero, whereas wide starts at 7. */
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
    /* Separate statements fix the order of these two calls, and the third comes in the printf
       below, where arguments have no set order. */
    i = ticket();
    i += ticket();
    printf("%s %s %d %d %d %d %d\n", word(0), word(z), i, ticket(), hop(4), third(1) + third(2), shifted(3));
    printf("%d %s %d %s\n", pair(0) + pair(1), tag(1), peek(0) * 10 + peek(1), tag(0));
    printf("%d %d %s %d %d\n", *at3(), *step2(), tail(), letter(2), from2(3));
    {
        struct pt u = origin, back, vec[3], *w = vec;
        struct blk b, c;
        back = reflect(u);
        for (i = 0; i < 3; ++i)
            vec[i] = make_pt(i + 4);
        b.d = 1.5;
        for (i = 0; i < 9; ++i)
            b.w[i] = i * i;
        b.c = 'a';
        /* The inner result is the argument of the outer call. Since b is passed by value, it still
           prints 4 + 49 = 53 and 'a' afterwards. */
        c = spread(spread(b, 2), 7);
        printf("%d %c %d %c %d %d %c %d %d %d %c %c\n", u.x, u.tag[0], back.x, back.tag[0], make_pt(9).y,
               nth_x(w, 1), w[2].tag[0], (int)(c.d * 10), c.w[2] + c.w[7], b.w[2] + b.w[7], b.c, c.c);
    }
    return 0;
}
