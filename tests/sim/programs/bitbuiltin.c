/* The bit builtins on bytes of an array, named by the array and a constant
 * index, through a pointer plus a constant, and through a plain pointer:
 * set, clear, copy and copy inverted.  Outside the models with the bit
 * instructions they are written as C. */
#include "out.h"

#if !defined(_KXM) && !defined(_KXMFPU)
#define _builtin_bset(p, n) (*(p) |= (unsigned char)(1 << (n)))
#define _builtin_bclr(p, n) (*(p) &= (unsigned char)~(1 << (n)))
#define _builtin_bcopy(s, sn, d, dn) \
    (*(d) = (unsigned char)((*(d) & ~(1 << (dn))) | (((*(s) >> (sn)) & 1) << (dn))))
#define _builtin_bnotcopy(s, sn, d, dn) \
    (*(d) = (unsigned char)((*(d) & ~(1 << (dn))) | ((~(*(s) >> (sn)) & 1) << (dn))))
#endif

unsigned char buf[300];

void touch(unsigned char *p)
{
    _builtin_bset(&buf[10], 7);
    _builtin_bset(&buf[299], 0);
    _builtin_bclr(p + 3, 1);
    _builtin_bcopy(&buf[2], 0, p + 5, 7);
    _builtin_bnotcopy(p, 4, &buf[12], 0);
    _builtin_bset(p, 2);
    _builtin_bclr(&buf[11], 6);
}

int main(void)
{
    int i;
    unsigned int sum = 0;
    for (i = 0; i < 300; i++)
        buf[i] = (unsigned char)(i * 37 + 11);
    touch(buf + 20);
    touch(buf + 1);
    for (i = 0; i < 40; i++)
        put_hex(buf[i]);
    for (i = 0; i < 300; i++)
        sum = sum * 31 + buf[i];
    put_hex(sum);
    put_hex(buf[299]);
    return buf[10] >> 7;
}
