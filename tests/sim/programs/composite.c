/* Types that C89 composes or holds compatible: an array declared without
 * its bound and again with it (in both orders, at file scope, static, as
 * extern, in a block), a function pointer parameter declared without and
 * with its parameter list, and enumerations against int, the type that
 * represents them: pointers to either mixed in "?:", assignments and calls.
 * Each line shows a size or a value read through the composite. */
#include <limits.h>
#include "out.h"

int a[];
static int get_a(int i) { return a[i]; } /* before the bound is known */
int a[4];
int b[5];
int b[];
extern int c[];
int c[3] = {7, 8, 9};
static int d[];
static int d[6];
extern int e[2][3];
extern int e[][3];
int e[2][3] = {{1, 2, 3}, {4, 5, 6}};

int call(int (*f)(), int v);
int call(int (*f)(int), int v);
int call(int (*f)(int), int v) { return f(v); }
static int twice(int v) { return 2 * v; }

enum sign { NEG = INT_MIN, POS = 1 };
int *ip;
enum sign *ep;
enum sign es = POS;
int value = -3;
static int deref(int *p) { return *p; }
static int enum_first(enum sign s) { return s == NEG; }

int sizes(void)
{
    extern int inner[];
    extern int inner[8];
    return sizeof inner;
}
int inner[8];

int main(void)
{
    int i;
    for (i = 0; i < 4; i++) a[i] = i + 1;
    d[5] = 11;
    put_hex(sizeof a);
    put_hex(a[0] + a[3]);
    put_hex(get_a(2));
    put_hex(sizeof b);
    put_hex(sizeof c);
    put_hex(c[2]);
    put_hex(sizeof d);
    put_hex(d[5]);
    put_hex(sizeof e);
    put_hex(sizeof e[1]);
    put_hex(e[1][2]);
    put_hex(sizes());
    put_hex(call(twice, 21));
    ep = &es;
    ip = ep;
    put_hex(*(value < 0 ? ep : ip));
    ip = &value;
    put_hex(*(value < 0 ? ip : ep));
    ep = ip;
    put_hex(deref(ep));
    put_hex(enum_first(NEG) + 2 * enum_first(es));
    return 0;
}
