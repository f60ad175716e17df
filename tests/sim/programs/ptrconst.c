/* Addresses made of integer constants converted to pointers and stepped by
 * constants, never dereferenced: the sums are the same whether the
 * constants fold (mopt,folding_for_pointer_conv) or the steps are added at
 * run time.  The values are printed as integers. */
#include "out.h"

static unsigned int step_char(void)
{
    unsigned int a = 0x2000;
    return (unsigned int)((char *)a + 5);
}

static unsigned int step_int(void)
{
    unsigned int a = 0x1000;
    return (unsigned int)((int *)a + 3);
}

static unsigned int step_back(void)
{
    unsigned int a = 0x3000;
    return (unsigned int)((short *)a - 7);
}

static unsigned int step_struct(void)
{
    struct pair {
        int a, b;
    };
    unsigned int a = 0x40;
    return (unsigned int)&((struct pair *)a)[2].b;
}

int main(void)
{
    put_hex(step_char());
    put_hex(step_int());
    put_hex(step_back());
    put_hex(step_struct());
    return 0;
}
