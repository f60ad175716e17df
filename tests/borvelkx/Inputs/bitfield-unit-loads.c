struct w { unsigned int a : 1; unsigned int b : 1; unsigned int c : 2; unsigned int e : 8; } W;
volatile struct w V;
unsigned int f(void) { return W.a + (W.b << 1) + (W.c << 2); }
unsigned int v(void) { return V.a + (V.b << 1); }
void g(unsigned int x) { W.a = x; W.b = x >> 1; W.e = W.b; }
/* through a pointer: p's fields share the byte's load; a store through
 * another pointer that may reach *s kills it; a volatile field is read at
 * each access */
struct m { volatile unsigned int a : 1; unsigned int b : 1; unsigned int c : 2; };
unsigned int p(const struct w *s) { return s->a + (s->b << 1) + (s->c << 2); }
unsigned int q(struct w *s, struct w *t) { unsigned int x = s->a; t->b = 1; return x + s->b; }
unsigned int pv(const struct m *s) { return s->b + s->a + s->a; }
/* the fields of an element at a variable subscript share its byte's load */
struct w A[4];
unsigned int el(int j) { return A[j].a + (A[j].b << 1) + (A[j].c << 2); }
