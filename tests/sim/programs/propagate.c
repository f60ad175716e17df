/* Values that constant and copy propagation carry: the initial value of a
 * static that is never assigned, constants and copies reaching a use along
 * one path or along both arms of a branch, copies whose source or target
 * changes before the use (in the block, on one path, through a pointer, in a
 * call, in a loop), and copies of negations, narrowings and parameters; a
 * copy kept while its source is doubled in place through a pointer (the
 * shift that also sets the T bit reads the register it writes). */
#include "out.h"

int glob = 3;
static const int limit = 7;

void bump(void) { glob += 10; }
void poke(int *p) { *p = *p * 2 + 1; }

int from_static(void)
{
    static int k = 5;
    return k + limit;
}

int arms(int c)
{
    int x, y;
    if (c)
        x = 4;
    else
        x = 4;
    y = x;
    return y * 3 + x;
}

int join(int s, int c)
{
    int t, u = 0;
    t = s;
    if (c > 2)
        u = t + 1;
    else
        s = s + 100;
    return u + t + s;
}

int both(int a, int b, int c)
{
    int t;
    if (c)
        t = a;
    else
        t = a;
    b = t + b;
    return b * t;
}

int killed(int s)
{
    int t = s, u;
    s = 9;
    u = t + s;
    return u;
}

int through_pointer(int s)
{
    int t = s;
    poke(&s);
    return t * 100 + s;
}

int doubled_in_place(void)
{
    int s = 4;
    int t = s;
    int *p = &s;
    *p = *p * 2;
    return t + s;
}

int doubled_param(int s)
{
    int t = s;
    int *p = &s;
    *p = *p * 2;
    return t * 16 + s;
}

int through_call(void)
{
    int t = glob;
    bump();
    return t * 100 + glob;
}

int in_loop(int n)
{
    int i, s = 1, t = 0;
    for (i = 0; i < n; i++) {
        t = s;
        s = s + t + i;
    }
    return s + t;
}

int negated(int s)
{
    int t = -s;
    s = 2;
    return t + s;
}

short narrowed(int s)
{
    short t = (short)s;
    s = 0;
    return (short)(t + s);
}

unsigned int mixed(unsigned char c)
{
    unsigned int w = c;
    int k = 200;
    if (k > 100)
        w = w + k;
    return w;
}

int main(void)
{
    put_hex((unsigned int)from_static());
    put_hex((unsigned int)arms(0));
    put_hex((unsigned int)arms(1));
    put_hex((unsigned int)join(5, 3));
    put_hex((unsigned int)join(5, 1));
    put_hex((unsigned int)both(3, 4, 0));
    put_hex((unsigned int)both(3, 4, 1));
    put_hex((unsigned int)killed(6));
    put_hex((unsigned int)through_pointer(4));
    put_hex((unsigned int)doubled_in_place());
    put_hex((unsigned int)doubled_param(5));
    put_hex((unsigned int)through_call());
    put_hex((unsigned int)in_loop(6));
    put_hex((unsigned int)negated(8));
    put_hex((unsigned int)narrowed(0x12345));
    put_hex(mixed(250));
    return 0;
}
