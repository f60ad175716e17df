/* Members of local structures whose values wait in memory across a store
 * through a pointer and a call: a structure of words (a frame slot per
 * member where the allocator may place them so), one with a byte member
 * (never used) and a union (each in one slot of its own size), and a
 * member spilled twice (its one slot found again). */
#include "out.h"

struct words { int x, y; float f; };
struct narrow { int x; char c; };
union either { int i; float f; struct { int lo, hi; } w; };

int sink;

static int touch(int *p, int v)
{
    *p = v;
    return v + 1;
}

int words(int *q, int k)
{
    struct words l;
    int a;
    l.x = *q;
    l.f = (float)k;
    a = l.x;
    *q = 11;
    a += touch(&sink, a);
    return a * 16 + l.x + (int)l.f;
}

int narrow(int *q)
{
    struct narrow l;
    int a;
    l.x = *q;
    a = l.x;
    *q = 12;
    return a * 16 + l.x;
}

int either(int *q)
{
    union either l;
    int a;
    l.i = *q;
    a = l.i;
    *q = 13;
    return a * 16 + l.i;
}

int twice(int *q)
{
    struct words l;
    int a;
    l.y = *q;
    a = touch(&sink, l.y);
    *q = a;
    a += touch(&sink, l.y);
    *q = a;
    return a + l.y;
}

static void put(unsigned int v)
{
    put_hex(v);
}

int main(void)
{
    int m = 5;
    put((unsigned int)words(&m, 3));
    m = 6;
    put((unsigned int)narrow(&m));
    m = 7;
    put((unsigned int)either(&m));
    m = 8;
    put((unsigned int)twice(&m));
    put((unsigned int)sink);
    return 0;
}
