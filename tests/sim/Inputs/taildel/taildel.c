/* lead ends in a call of follow, which comes right behind it: the compiler
 * deletes the call and lets lead run into follow, and the cache pass keeps
 * the pair together. */
#include "out.h"

unsigned int follow(unsigned int x);

unsigned int lead(unsigned int x)
{
    x = x * 3u + 1u;
    return follow(x);
}

unsigned int follow(unsigned int x)
{
    return (x >> 2) ^ (x * 7u);
}

int main(void)
{
    unsigned int s = 0, i;
    for (i = 0; i < 2000u; ++i)
        s += lead(i);
    put_hex(s);
    return 0;
}
