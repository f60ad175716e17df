/* Six integer arguments, a structure passed by value and a structure returned into a global. */
struct S { int a, b, c; };
int g6(int a, int b, int c, int d, int e, int f);
int h(struct S s);
struct S mk(int);
struct S gs;
int use6(int x) { return g6(x, x, x, x, x, 7); }
int pass(void) { return h(gs); }
void ret(void) { gs = mk(3); }
