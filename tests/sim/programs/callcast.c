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

int main(void)
{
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
    return 0;
}
