/* Declarations that mix storage classes and type specifiers, both valid and invalid, on variables,
   parameters, functions and block declarations. */
auto int a;
register int b;
long long ll;
long double ld;
unsigned long int ul;
signed char sc;
long char lc;
short long sl;
signed unsigned su;
int int ii;
long long long lll;
typedef int T;
unsigned U;
double float df;
void f(static int x, register int y);
int g(p) auto int p; { return p; }
void h(void) {
  static int s(void);
  extern int e(void);
  register int r;
  return 1;
}
/* The constant 0 converts to a null pointer. */
void *ok(void) { return 0; }
