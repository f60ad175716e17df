/* Two arms that set and clear one bit of one variable under a condition: the
 * bit store from T takes them as one store of the condition into the bit,
 * for each bit of the low byte, in ints, shorts and chars, with the arms
 * either way round and the condition of a compare or a bit; arms of two
 * different bits, or two sets, stay branches. */
#include "out.h"

unsigned char flags;
short half;

int put(int c, int x)
{
    if (c)
        x |= 0x40;
    else
        x &= ~0x40;
    return x;
}

int low(int c, int x)
{
    if (c > 3)
        x = x | 1;
    else
        x = x & ~1;
    return x * 3;
}

int reversed(int c, int x)
{
    if (c & 4)
        x &= ~0x80;
    else
        x |= 0x80;
    return x;
}

short shorts(int c, short x)
{
    if (c != 2)
        x |= 8;
    else
        x &= ~8;
    return x;
}

unsigned char chars(int c, unsigned char x)
{
    if (c < 0)
        x |= 0x20;
    else
        x &= (unsigned char)~0x20;
    return x;
}

int two_bits(int c, int x)
{
    if (c)
        x |= 2;
    else
        x &= ~4;
    return x;
}

int two_sets(int c, int x)
{
    if (c)
        x |= 0x10;
    else
        x |= 0x01;
    return x;
}

void global(int c)
{
    if (c & 1)
        flags |= 0x10;
    else
        flags &= ~0x10;
    if (c & 2)
        half |= 0x4;
    else
        half &= ~0x4;
}

int each_bit(int v)
{
    int n, x = 0x5A;
    for (n = 0; n < 8; n++) {
        int m = 1 << n;
        if ((v >> n) & 1)
            x |= m;
        else
            x &= ~m;
    }
    return x;
}

int main(void)
{
    int i;
    for (i = -2; i < 7; i++) {
        put_hex((unsigned)put(i & 1, 0x1234 + i));
        put_hex((unsigned)low(i, 0x77 + i * 5));
        put_hex((unsigned)reversed(i, 0x3C + i));
        put_hex((unsigned)(unsigned short)shorts(i, (short)(0x7F0 + i)));
        put_hex((unsigned)chars(i, (unsigned char)(0xA5 + i)));
        put_hex((unsigned)two_bits(i & 2, 0x55 + i));
        put_hex((unsigned)two_sets(i > 2, 0x40 + i));
        global(i);
        put_hex((unsigned)flags * 0x10000u + (unsigned short)half);
        put_hex((unsigned)each_bit(i * 37));
    }
    return 0;
}
