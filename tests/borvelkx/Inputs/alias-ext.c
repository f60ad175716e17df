/* p reaches g.b or h.a and q->b is h.b, so the two stores never overlap. */
struct s { int a, b; } g, h;
int f(int c) { int *p = &g.b; struct s *q = &h; if (c) p = &h.a; *p = 1; q->b = 2; return g.a + g.b + h.a + h.b; }
