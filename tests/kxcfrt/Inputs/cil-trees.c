/* Small functions that each exercise a few statement or expression forms: branches, loops,
   switches, calls, casts, members and subscripts. */
int ext(int, int);
int setjmp(int);
struct In { int x; int y; };
struct S { int a; struct In in; };
struct S g(void);
int v[10], m[3][4];
struct S sa[2];

int f1(int a) { int x; x = a + 1; if (x) return x; else return 1; }
void f2(int a) { int x = a; while (x) x = x - 1; for (;;) break; do continue; while (a); }
int f3(int a) { switch (a) { case 1: return 1; case 5: return 2; default: return 3; } }
int f4(int a) { ext(a, 2); setjmp(0); return 0; }
int f5(int a) { int x; x = (int)a; x = (char)a; x = (long)a; return x; }
/* s is a copy, so storing to s.a leaves the caller's structure alone, while p reads the caller's
   object. */
int f6(struct S s, struct S *p) { int x; s.a = s.in.y; x = p->in.x; x = (*p).a; return x; }
int f7(void) { int x; x = g().a; return x; }
/* m[a][x] steps a by whole rows of 4 ints. */
int f8(int a, int *p) { int x = 0; x = v[a]; x = m[a][x]; x = *v; x = p[a]; return x; }
int f9(int a) { int x; x = sa[a].a; return x; }
void h(int p, char c) { }
