/* A store through a pointer may change a member of named storage: a global
 * structure, an element of an array of structures, a nested member, a local
 * structure whose address is taken, a union.  Each function reads a member,
 * stores through its pointer parameter (of the same or of another type) and
 * reads the member again; the second read must see the store.  The other
 * way round, a store to the named member is seen by a read through a
 * pointer, and a store through one pointer by a read through another. */
#include "out.h"

struct s { int x, y; };
struct t { int a, b; };
struct n { int k; struct s in; };
union u { int i; struct s s; struct t t; };

struct s st;
struct s arr[3];
struct n nest;
union u un;
int other;

int member(struct s *q) { int a = st.x * 3; q->x = 1; return a + st.x * 3; }
int second(struct s *q) { int a = st.y + 5; q->y = 1; other = a; return a * (st.y + 5); }
int element(struct s *q, int i) { int a = arr[i].x; q->x = 7; return a * 16 + arr[i].x; }
int indexed(struct s *q) { int a = arr[2].y; q[2].y = 9; return a * 16 + arr[2].y; }
int nested(struct n *q) { int a = nest.in.y; q->in.y = 4; return a * 16 + nest.in.y; }
int inner(struct s *q) { int a = nest.in.x; q->x = 5; return a * 16 + nest.in.x; }
int unions(union u *q) { int a = un.s.y; q->t.b = 6; return a * 16 + un.s.y; }
int punned(struct t *q) { int a = un.s.x; q->a = 3; return a * 16 + un.s.x; }
int through(int *p) { int a = st.y; *p = 8; return a * 16 + st.y; }
int reverse(struct s *q) { int a = q->y; st.y = 7; return a * 16 + q->y; }
int pointers(struct s *q, struct n *r) { int a = q->x; r->in.x = 9; return a * 16 + q->x; }
int apart(struct s *q) { int a = st.x; q->x = 2; return a * 16 + st.x; }

struct s *pass(struct s *p) { return p; }

void show(const char *name, int v)
{
    put_str(name);
    put_str(" ");
    put_hex((unsigned int)v);
}

int local(void)
{
    struct s l;
    struct s *q;
    int a;
    l.x = 3;
    l.y = 4;
    q = pass(&l);
    a = l.x + l.y;
    q->y = 10;
    return a * 256 + l.x * 16 + l.y;
}

int hidden(struct s *q)
{
    struct s l;
    int a;
    l.x = q->x;
    a = l.x;
    q->x = 11;
    return a * 16 + l.x;
}

int main(void)
{
    struct s elsewhere;
    st.x = 2;
    show("member", member(&st));
    st.y = 4;
    show("second", second(&st));
    show("other", other);
    arr[1].x = 3;
    show("element", element(&arr[1], 1));
    arr[2].y = 2;
    show("indexed", indexed(arr));
    nest.in.y = 1;
    show("nested", nested(&nest));
    nest.in.x = 2;
    show("inner", inner(&nest.in));
    un.s.y = 3;
    show("unions", unions(&un));
    un.s.x = 1;
    show("punned", punned(&un.t));
    st.y = 5;
    show("through", through(&st.y));
    st.y = 2;
    show("reverse", reverse(&st));
    nest.in.x = 3;
    show("pointers", pointers(&nest.in, &nest));
    st.x = 6;
    show("apart", apart(&elsewhere));
    show("local", local());
    elsewhere.x = 12;
    show("hidden", hidden(&elsewhere));
    return 0;
}
