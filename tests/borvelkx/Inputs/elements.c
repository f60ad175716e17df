/* Passes structures by value, from a global array and from a local one at a variable subscript. */
struct t { int a, b, c; };
struct t a[2];
int f(struct t);
int g(void) { return f(a[0]); }
/* i must be 0 to 2. */
int h(int i) { struct t l[3]; l[i].a = i; return f(l[i]); }
