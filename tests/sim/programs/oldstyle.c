/* Old-style function definitions: the callee takes its parameters where
 * callers put them, called with and without a prototype in scope, and its
 * char, short and float parameters arrive promoted (int, double). */
#include "out.h"

/* Each old-style function is called with known arguments and its result compared with a constant
   or a sum written out in main; check() prints the name with ok or wrong. A mismatch shows only in
   that text, since main returns 0 either way. Most definitions weight their parameters
   differently, so swapped arguments would change the result. */
int before(int, int);
int fbefore(double, int);
/* Empty parentheses say nothing about the parameters, so the call promotes its arguments by
   default: minus1 travels as a double and the callee converts it back to float. */
int undeclared();

int inc(x) int x; { return x + 1; }
int before(a, b) int a, b; { return a * 10 + b; }
/* The incoming double must become a real float object before its address is taken, as p reads and
   writes it as one: 1.25 doubles to 2.5, and times 4 gives 10. */
int fbefore(x, n) float x; int n; { float *p = &x; *p *= 2; return x * n; }
int undeclared(c, x) char c; float x; { return c + (x < 0); }
int sum5(a, b, c, d, e) int a, b, c, d, e; { return a + 2 * b + 3 * c + 4 * d + 5 * e; }
int chars(c, u, s, us) char c; unsigned char u; short s; unsigned short us; { return c * 1000 + u + s + us; }
int stackchars(a, b, c, d, e, f) int a, b, c, d; signed char e; short f; { return a + b + c + d + e * 100 + f; }
/* With no declaration list, both parameters default to int. */
int implicit(x, y) { return x - y; }
double dbl(x, y) double x; int y; { return x * y; }
int flt(x) float x; { return x == 1.5f && sizeof x == sizeof(float); }
double flts(a, x, b, y) int a; float x; int b; float y; { return a + x + b + y; }
long ptrs(p, n) long *p; int n; { return p[n]; }
struct pair { int a, b; };
int bystruct(s, k) struct pair s; int k; { return s.a * k + s.b; }
int mixed(c, x, d, n) char c; float x; double d; int n; { return c + (int)(x * 4) + (int)(d * 8) + n; }
static int st(v) short v; { return v; }

/* A prototype for an old-style definition must name the promoted types, int for char and short and
   double for float, or the two are incompatible. */
int inc(int);
int chars(int, int, int, int);
double flts(int, double, int, double);

long arr[3] = {5, -6, 7};

void check(const char *name, int ok)
{
    put_str(name);
    put_str(ok ? " ok\n" : " wrong\n");
}

int main(void)
{
    struct pair p;
    /* (float constants as double arguments are left to the floating-point
     * programs) */
    float quarter3 = 0.75f, half3 = 1.5f, minus1 = -1.0f, f25 = 2.5f, f425 = 4.25f;
    p.a = 3;
    p.b = 4;
    check("int", inc(41) == 42);
    check("stack", sum5(1, 2, 3, 4, 5) == 55);
    check("char short", chars(-3, 200, -300, 60000) == -3000 + 200 - 300 + 60000);
    check("char on stack", stackchars(1, 2, 3, 4, -5, -600) == 10 - 500 - 600);
    check("implicit int", implicit(10, 3) == 7);
    check("double", dbl(2.5, 3) == 7.5);
    check("float", flt(half3));
    check("float prototype", flts(1, f25, 3, f425) == 10.75);
    check("pointer", ptrs(arr, 1) == -6L);
    check("struct", bystruct(p, 10) == 34);
    check("mixed", mixed('a', quarter3, 0.5, 5) == 97 + 3 + 4 + 5);
    check("static", st(-2) == -2);
    check("prototype before", before(4, 2) == 42);
    check("float prototype before", fbefore(1.25, 4) == 10);
    check("declared before", undeclared('a', minus1) == 'a' + 1);
    return 0;
}
