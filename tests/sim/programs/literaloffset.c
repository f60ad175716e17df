/* Elements of string literals at constant offsets: the address of a
 * literal is its pool's symbol and the literal's place in the pool, so an
 * offset folded into it (the change of base for a constant load, the
 * address-load folding) would name another literal, or none, where the
 * element lies inside this one. */
#include "out.h"

int main(void)
{
    const char *s = "wxyz";
    put_hex((unsigned int)"abc"[1]);
    put_hex((unsigned int)(unsigned char)s[3]);
    put_hex((unsigned int)"0123456789"[7] + (unsigned int)"hello"[4]);
    return "abc"[1] != 'b';
}
