/* Calls at the end of a function whose frame another function still reads:
 * the address of a parameter, of a local copy of a parameter, of an element
 * of a local array, of a member of a local structure and of an array of
 * them, of a parameter of an old-style definition, of a parameter that
 * arrives on the stack, and a volatile parameter.  A tail call would free
 * the frame before the callee runs, and the callee's own frame (its saved
 * return address, its locals) would take the place the pointer names.  The
 * address of a member of a structure parameter keeps the call as well.  The
 * last call of a function without such a place stays a tail call. */
#include "out.h"

struct pair {
    int x;
    int y;
};

int *seen;
volatile int *vseen;

/* its own frame over the slot seen points to, then the slot's value */
int look(int b)
{
    int mine[4];
    int i;
    for (i = 0; i < 4; ++i)
        mine[i] = b * 100 + i;
    return *seen + mine[b & 3] * 0;
}

int look2(int b, int c)
{
    int mine[4];
    int i;
    for (i = 0; i < 4; ++i)
        mine[i] = b * c + i;
    return *seen * 1000 + b + mine[c & 3] * 0;
}

int vlook(int b)
{
    int mine[4];
    int i;
    for (i = 0; i < 4; ++i)
        mine[i] = b + i;
    return *vseen + mine[b & 3] * 0;
}

int param(int a, int b)
{
    seen = &a;
    return look(b);
}

int member(struct pair p, int b)
{
    seen = &p.y;
    return look(b);
}

int copied(int a, int b)
{
    int keep = a;
    seen = &keep;
    return look(b);
}

int element(int a, int b)
{
    int v[3];
    v[0] = a;
    v[1] = a + 1;
    v[2] = a + 2;
    seen = &v[2];
    return look(b);
}

int localmember(int a, int b)
{
    struct pair s;
    s.x = a;
    s.y = a * 2;
    seen = &s.y;
    return look(b);
}

int arraymember(int a, int b)
{
    struct pair s[2];
    s[0].x = a;
    s[1].y = a * 3;
    seen = &s[1].y;
    return look(b);
}

int oldstyle(a, b, c)
int a, b, c;
{
    seen = &b;
    return look2(a, c);
}

int later(int a, int b, int c, int d, int e)
{
    /* the fifth parameter arrives on the stack */
    seen = &e;
    return look2(a + b, c + d);
}

int vparam(volatile int a, int b)
{
    vseen = &a;
    return vlook(b);
}

/* no address taken: the tail call is right */
int plain(int a, int b)
{
    return look(a + b);
}

void show(int b)
{
    put_hex(look(b));
}

/* a call without a result */
void voidcall(int a, int b)
{
    seen = &a;
    show(b);
}

int main(void)
{
    struct pair p;
    int t;
    p.x = 5;
    p.y = 7;
    put_hex(param(1, 2));
    put_hex(member(p, 3));
    put_hex(copied(11, 1));
    put_hex(element(20, 2));
    put_hex(localmember(30, 3));
    put_hex(arraymember(40, 1));
    put_hex(oldstyle(3, 44, 5));
    put_hex(later(1, 2, 3, 4, 55));
    put_hex(vparam(66, 1));
    t = 9;
    seen = &t;
    put_hex(plain(1, 2));
    voidcall(77, 88);
    return 0;
}
