/* Constants of every width a register load can take: 8 bits, 16 bits, 20 bits,
 * 28 bits with a low byte below and above 0x80 (into R0 and other registers),
 * 28 bits whose low byte is 0, and full 32 bits, positive and negative. */
#include "out.h"

static const int widths[] = {0};

int add(int x) { return x + 0x123456; }
int add_high_low(int x) { return x + 0x1234C0; }
int xor_mask(int x) { return x ^ 0x7FFFF80; }
int negative(int x) { return x - 0x2345678; }
int shifted(int x) { return x | 0x5A00; }
int shifted28(int x) { return x + 0x6543200; }
int full(int x) { return x ^ 0x76543210; }
int near_limits(int x) { return (x & 0xFFFFF) + 0x7FFFF + 0x80000 + (-0x7FFFF7F); }
unsigned table(unsigned i)
{
    static const unsigned mix[4] = {0x1000FF, 0x80007F, 0x7FFFFFF, 0xF000000};
    return mix[i & 3] + 0x3000081u * i;
}

int main(void)
{
    int i;
    put_hex(add(1) + widths[0]);
    put_hex(add_high_low(2));
    put_hex(xor_mask(0x12345));
    put_hex(negative(7));
    put_hex(shifted(3));
    put_hex(shifted28(-1));
    put_hex(full(0x0F0F0F0F));
    put_hex(near_limits(0x123456));
    for (i = 0; i < 6; ++i)
        put_hex(table(i));
    return add(0) == 0x123456 ? 0 : 1;
}
