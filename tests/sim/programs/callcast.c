/* Calls through a cast function designator, a cast function pointer and a
 * cast address: each calls the function it names with the arguments the
 * cast's type passes. */
#include "out.h"

int n;
void bar(void) { n++; }
int add(int a, int b) { return a + b; }
void (*fp)(void) = bar;
typedef int (*binop)(int, int);
void *vp = (void *)add;
struct S {
    int a, b;
};
struct S mk(int a) { struct S s; s.a = a; s.b = a * 2; return s; }
double twice(double x) { return 2 * x; }
long long wide(long long x) { return x << 4; }
typedef double (*dd)(double);

int main(void)
{
    struct S s;
    ((void (*)(int))bar)(1);
    (*(void (*)(int))bar)(2);
    ((void (*)(int))fp)(3);
    ((void (*)(int)) & bar)(4);
    put_hex(n);
    put_hex(((binop)add)(2, 3));
    put_hex(((binop)vp)(4, 5));
    put_hex((*(binop)vp)(6, 7));
    put_hex(((int (*)(int, int))(void (*)(void))add)(8, 9));
    put_hex(((int (*)(int, int))(void (*)(void))add)(((binop)add)(1, 2), 10));
    /* a structure, a double and a long long through cast designators */
    s = ((struct S(*)(int))mk)(3);
    put_hex(s.a + s.b * 16);
    put_hex((unsigned)(((dd)twice)(1.5) * 4));
    put_hex((unsigned)((long long (*)(long long))wide)(0x10000001LL));
    put_hex((unsigned)(*(dd)twice)(((dd)twice)(0.5)));
    return 0;
}
