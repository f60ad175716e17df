/* A 40-byte structure returned into a frame slot and then passed by value:
 * copying the argument lowers the stack pointer, so the slot's address
 * must be formed again at the new distance, not taken from a register. */
#include "out.h"

struct s8 { int a, b; };
struct s40 { int v[10]; };

static unsigned int sum;
static void mix(int v) { sum = sum * 31u + (unsigned int)v; }

struct s40 mk40(int x)
{
    struct s40 r;
    int i;
    for (i = 0; i < 10; i++)
        r.v[i] = x * i;
    return r;
}

struct s8 swap8(struct s8 p)
{
    struct s8 r;
    r.a = p.b;
    r.b = p.a;
    return r;
}

struct s40 add40(struct s40 a, struct s40 b)
{
    int i;
    for (i = 0; i < 10; i++)
        a.v[i] += b.v[i];
    return a;
}

struct s40 far40(struct s40 a) { return a; }

static void use40(struct s40 v)
{
    int i;
    for (i = 0; i < 10; i++)
        mix(v.v[i]);
}

struct s8 arr8;
struct s40 g40;
struct s8 zero8;
struct s40 zero40;

int main(void)
{
    struct s40 big;
    int i;
    for (i = 0; i < 4; i++)
        arr8 = zero8;
    arr8 = swap8(arr8);
    for (; i < 8; i++)
        ;
    big = zero40;
    use40(add40(mk40(1), mk40(4)));
    use40(far40(g40));
    g40 = far40(far40(mk40(6)));
    use40(g40);
    put_hex(sum);
    put_hex((unsigned int)big.v[3]);
    return 0;
}
