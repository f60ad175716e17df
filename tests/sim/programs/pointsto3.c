/* Pointers that a flow-sensitive alias analysis follows statement by
 * statement: a pointer set again before each store, pointers kept in the
 * members of a local structure and copied with the structure, a pointer
 * moved past the member it was set to, a pointer a call keeps and a store
 * through the kept copy, a global pointer a call sets again, a structure
 * copied from global storage a call has changed, and a pointer rebuilt from
 * the difference of two others, a static pointer an earlier call set
 * again after its initializer, a static a recursive call changes, a
 * product whose operand a store through a pointer may change, storage an
 * allocator gives (fresh, and let out through a static a call reads back)
 * and storage a call result points to.  Each store must be seen by the
 * reads of what it may reach, and only by them. */
#include "out.h"

struct two {
    int *x, *y;
};
struct pair {
    int a, b;
};

int *kept;
struct two shared;

static void keep(int *p) { kept = p; }
static int other;
static void move_kept(void) { kept = &other; }
static void (*mover)(void) = move_kept;

static int again(int c)
{
    int a = 1, b = 2, *p = &a;
    *p = 3;
    p = &b;
    if (c)
        p = &a;
    *p += 10;
    return a * 100 + b;
}

static int members(void)
{
    int a = 1, b = 2;
    struct two s, t;
    s.x = &a;
    s.y = &b;
    t = s;
    *t.y = 9;
    t.x = &b;
    *t.x += 1;
    *s.x += 4;
    return a * 100 + b;
}

static int past(int i)
{
    struct pair s;
    int *p = &s.a;
    s.a = 1;
    s.b = 2;
    p[1] = 7;
    *(p + i) += 3;
    return s.a * 100 + s.b;
}

static int escaped(void)
{
    int a = 1, b = 2;
    int *p = &a;
    keep(p);
    b = a;
    *kept = 6;
    return a * 100 + b;
}

static int changed(void)
{
    int a = 1;
    kept = &a;
    mover();
    other = 1;
    *kept = 4;
    return a * 100 + other;
}

static int moved_to;
static void move_shared(void) { shared.y = &moved_to; }
static void (*shared_mover)(void) = move_shared;

static int copied(void)
{
    int a = 1;
    struct two t;
    shared.x = &a;
    shared.y = &a;
    shared_mover();
    t = shared;
    moved_to = 1;
    *t.y = 5;
    return a * 100 + moved_to;
}

static int rebuilt(void)
{
    int v[2], w = 4;
    int *p = &v[0], *q = &w;
    long d = q - p;
    v[0] = v[1] = 1;
    p = p + d;
    *p = 8;
    return w * 10 + v[0];
}

static int loop(int n)
{
    int a = 0, b = 0, *p = &a, i;
    for (i = 0; i < n; i++) {
        *p += i;
        p = (p == &a) ? &b : &a;
    }
    return a * 100 + b;
}

static int sa, sb;

static int kept_static(int c)
{
    static int *p = &sa;
    int r;
    sa = 1;
    sb = 2;
    *p = 7; /* the first call stores into sa, the later ones into sb */
    r = sa * 10 + sb;
    if (c)
        p = &sb;
    return r;
}

static int recursive_static(int n)
{
    static int seen;
    seen = n;
    if (n)
        recursive_static(n - 1);
    return seen; /* the innermost call left 0 */
}

static int gx, gy;

static int product(int k, int c)
{
    int *p = c ? &gy : &gx;
    int a = gy * k;
    *p = 3; /* with c, y * k changes */
    return a + gy * k;
}

/* storage that pool_alloc gives no other pointer (dflow,mem_alloc names it
 * in the tests) */
static int pool[16], used;
static int *pool_alloc(void) { return &pool[used++ & 15]; }
static int *pick(int c) { return c ? &gy : &pool[15]; }
static int *stash;
static int *get_stash(void) { return stash; }

static int heaped(void)
{
    int *h = pool_alloc(), *k = pool_alloc();
    int t = gy;
    *h = 4;
    *k = 5;
    return t + gy + *h * 10 + *k * 100;
}

static int heap_same(int c)
{
    int *h = pool_alloc(), *k = c ? h : pool_alloc();
    *h = 1;
    *k = 2;
    return *h;
}

static int heap_escaped(int k)
{
    int *h = pool_alloc(), *v, a;
    *h = 1;
    stash = h;
    v = get_stash();
    a = *h * k;
    *v = 6;
    return a + *h * k;
}

static int outside_store(int c)
{
    int *v = pick(c);
    int t = gy;
    *v = 7;
    return t * 10 + gy;
}

static int outside_local(void)
{
    int loc = 3, *l = &loc, *v = pick(1);
    *v = 9;
    *l = 4;
    return loc * 10 + gy;
}

int main(void)
{
    gy = 5;
    put_hex((unsigned)product(7, 0));
    put_hex((unsigned)product(7, 1));
    put_hex((unsigned)kept_static(1));
    put_hex((unsigned)kept_static(0));
    put_hex((unsigned)recursive_static(3));
    put_hex((unsigned)again(1));
    put_hex((unsigned)again(0));
    put_hex((unsigned)members());
    put_hex((unsigned)past(0));
    put_hex((unsigned)past(1));
    put_hex((unsigned)escaped());
    put_hex((unsigned)changed());
    put_hex((unsigned)copied());
    put_hex((unsigned)rebuilt());
    put_hex((unsigned)loop(5));
    put_hex((unsigned)heaped());
    put_hex((unsigned)heap_same(1));
    put_hex((unsigned)heap_same(0));
    put_hex((unsigned)heap_escaped(3));
    put_hex((unsigned)outside_store(1));
    put_hex((unsigned)outside_store(0));
    put_hex((unsigned)outside_local());
    return 0;
}
