/* Two arms that load (or store) two members of one structure through one
 * pointer at different offsets: the drain makes one indexed access in the
 * join, which stands for both members. */
#include "out.h"

struct pt {
    int a;
    int b;
    short h;
    short k;
};
struct pt g;

int pick(struct pt *p, int c)
{
    int x;
    if (c > 2)
        x = p->a;
    else
        x = p->b;
    return x + c;
}

/* the store is either member: both are read again after it */
int put(struct pt *p, int c, int v)
{
    if (c > 2)
        p->a = v;
    else
        p->b = v;
    return p->a - p->b;
}

/* a member read before the store must not be taken for the value after it */
int before(struct pt *p, int c, int v)
{
    int old = p->b;
    if (c > 2)
        p->a = v;
    else
        p->b = v;
    return old * 5 + p->b;
}

short halves(struct pt *p, int c, short v)
{
    if (c > 2)
        p->h = v;
    else
        p->k = v;
    return (short)(p->h - p->k);
}

int global(int c, int v)
{
    if (c > 2)
        g.a = v;
    else
        g.b = v;
    return g.a * 3 + g.b;
}

int main(void)
{
    struct pt s = {1, 2, 3, 4};
    int i;
    for (i = 0; i < 6; i++) {
        put_hex((unsigned)pick(&s, i));
        put_hex((unsigned)put(&s, i, i * 7 + 1));
        put_hex((unsigned)before(&s, 5 - i, i - 9));
        put_hex((unsigned)(unsigned short)halves(&s, i, (short)(i * 3 - 4)));
        put_hex((unsigned)global(i, i + 5));
        put_hex((unsigned)(s.a + s.b + s.h + s.k));
    }
    return 0;
}
