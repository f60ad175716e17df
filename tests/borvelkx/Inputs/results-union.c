/* h passes a structure result by value beside a union's member, then calls f again for one field. */
struct s { int a, b, c; };
union u { int i; char c[12]; };
struct s f(void);
union u g(void);
int take(struct s x, int y);
struct s f(void) { struct s r; r.a = 1; r.b = 2; r.c = 3; return r; }
union u g(void) { union u v; v.i = 5; return v; }
int h(void) { return take(f(), g().i) + f().b; }
