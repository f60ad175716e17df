/* Hands orvel_assert pairs of ints, one reached through a pointer and the other usually named
   directly, then reads them all again. */
void orvel_assert(const char *, ...);
struct s { int x, y; int a[3]; };
struct n { int k; struct s in; };
union u { int i; struct s s; };
struct s st;
struct n nest;
union u un;
struct s *pass(struct s *);
int f(struct s *q, struct n *r, union u *w, int i)
{
    struct s l;
    /* l's address goes to pass, so p may point back at l. */
    struct s *p = pass(&l);
    orvel_assert("alias", q->x, st.x);
    orvel_assert("alias", q->a[i], st.a[1]);
    orvel_assert("alias", r->in.y, nest.in.y);
    /* If w points at un, i overlays s.x, not s.y. */
    orvel_assert("alias", w->s.y, un.i);
    orvel_assert("alias", p->y, l.y);
    orvel_assert("alias", q->x, r->in.x);
    return q->x + q->a[i] + r->in.y + w->s.y + p->y + r->in.x + st.x + st.a[1] + nest.in.y + un.i + l.y;
}
