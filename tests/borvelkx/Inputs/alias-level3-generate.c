/* Stores through pointers precede reads, with targets that are members of one structure, separate
   globals, allocated blocks or addresses from a call. */
struct G { int a, b; } g;
int x, y;
int *my_alloc(int);
int members(void) { int *p = &g.a, *q = &g.b; *p = 1; *q = 2; return *p; }
int two(void) { int *p = &x, *q = &y; *p = 1; *q = 2; return *p; }
/* r may be &x, in which case the result is 1. */
int param(int *r) { *r = 1; return x; }
int heap(void) { int *p = my_alloc(4), *q = my_alloc(4); *p = 1; *q = 2; return *p; }
int *other(void);
int *gp;
int outside(void) { int *v = other(), *p = &x; int local = 3; int *l = &local; *v = 1; *l = 4; *p = 2; return *v + *l; }
/* gp receives h after other() has returned, so the block is published between obtaining v and
   storing through it. */
int escaped(void) { int *h = my_alloc(4); int *v = other(); gp = h; *h = 5; *v = 6; return *h; }
