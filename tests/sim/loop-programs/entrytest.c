/* The first test of a loop reads its bound after a call or a store through
 * a pointer that changed it since it was set: the loop runs no iteration
 * when the value it now holds says so.  For loops and while loops, counting
 * up and down, with <, <=, >, >= and != tests; the bound a global set to 0
 * by a call or through an int or character pointer, a local whose address
 * a call receives, a member of a local structure and an array element
 * through a pointer; a volatile control variable.  The post-test conversion
 * must keep each of these tests in front of the loop. */
#include "out.h"

int gn, *gp;
void zero(void) { *gp = 0; }
void clear(int *p) { *p = 0; }

int through_int(int *p) { int i, c = 0; gn = 5; *p = 0; for (i = 0; i < gn; i++) c++; return c; }
int after_call(void) { int i, c = 0; gn = 5; zero(); for (i = 0; i < gn; i++) c++; return c; }
int through_chars(unsigned char *p)
{
    int i, c = 0;
    gn = 5;
    p[0] = 0; p[1] = 0; p[2] = 0; p[3] = 0;
    for (i = 0; i < gn; i++) c++;
    return c;
}
int countdown(int *p) { int c = 0; gn = 3; *p = 1; while (gn > 0) { c++; gn--; } return c; }
int while_call(void) { int i = 0, c = 0; gn = 4; zero(); while (i < gn) { i++; c++; } return c; }
int down_gt(int *p) { int i, c = 0; gn = 5; *p = 10; for (i = 10; i > gn; i--) c++; return c; }
int up_le(void) { int i, c = 0; gn = 5; zero(); for (i = 1; i <= gn; i++) c++; return c; }
int down_ge(int *p) { int i, c = 0; gn = 5; *p = 0; for (i = gn; i >= 1; i--) c++; return c; }
int not_equal(void) { int i, c = 0; gn = 5; zero(); for (i = 0; i != gn; i++) c++; return c; }
int local_taken(void) { int i, c = 0, n = 5; clear(&n); for (i = 0; i < n; i++) c++; return c; }
int member(void)
{
    struct { int tag; int n; } s;
    int *q = &s.n;
    int i, c = 0;
    s.n = 5;
    *q = 0;
    for (i = 0; i < s.n; i++) c++;
    return c;
}
int element(void) { int a[2], i, c = 0; a[1] = 5; clear(&a[1]); for (i = 0; i < a[1]; i++) c++; return c; }

volatile int vn;
int volatile_control(void) { int c = 0; for (vn = 0; vn < 3; vn++) c++; return c; }

void show(const char *name, int v)
{
    put_str(name);
    put_str(" ");
    put_hex((unsigned int)v);
}

int main(void)
{
    gp = &gn;
    show("through_int", through_int(&gn));
    show("after_call", after_call());
    show("through_chars", through_chars((unsigned char *)&gn));
    show("countdown", countdown(&gn));
    show("while_call", while_call());
    show("down_gt", down_gt(&gn));
    show("up_le", up_le());
    show("down_ge", down_ge(&gn));
    show("not_equal", not_equal());
    show("local_taken", local_taken());
    show("member", member());
    show("element", element());
    show("volatile_control", volatile_control());
    return 0;
}
