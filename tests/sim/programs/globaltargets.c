/* Locals whose address is taken, seen by stores through pointers that may
 * reach any global.  A local whose address never leaves the function is no
 * global: a store through a caller's pointer cannot change it.  One whose
 * address leaves (stored through a pointer, kept in a global pointer that a
 * callee writes through, handed to a callee) is, and each read after the
 * store must see it. */
#include "out.h"

int g1 = 3, g2 = 4;
int *gp;

/* x's address stays here: *q (any global) is not x */
static int apart(int *q)
{
    int x = 1, y = 2;
    int *p = &x;
    if (g1 > 100)
        p = &y;
    *q = 5;
    return *p + x + y;
}

/* x's address leaves through *qq; **qq is x */
static int stored(int **qq)
{
    int x = 1;
    *qq = &x;
    **qq = 7;
    return x;
}

static void poke(void) { *gp = 9; }

/* x's address leaves in gp; the callee writes through it */
static int through_global(void)
{
    int x = 1;
    gp = &x;
    poke();
    gp = &g2;
    return x;
}

static void set_through(int *p, int v) { *p = v; }

/* x's address goes to a callee */
static int handed(void)
{
    int x = 1;
    set_through(&x, 11);
    return x;
}

int main(void)
{
    int *other;
    put_hex((unsigned)apart(&g2));
    put_hex((unsigned)g2);
    put_hex((unsigned)stored(&other));
    put_hex((unsigned)through_global());
    put_hex((unsigned)handed());
    put_hex((unsigned)g1);
    return 0;
}
