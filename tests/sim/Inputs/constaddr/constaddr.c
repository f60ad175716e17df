/* Registers at constant addresses, written and read through casts of
 * integer constants near each other, and plain numbers near each other in
 * arithmetic.  The registers lie in an array at their addresses; on the
 * host the addresses are offsets into it. */
#include "out.h"

#ifdef __GNUC__
static unsigned char area[0x400];
#define AT(type, address) (*(volatile type *)(area + ((address) - 0x00300800)))
#else
/* the memory behind the registers, which the simulator maps */
#pragma address area=0x00300800
unsigned char area[0x400];
#define AT(type, address) (*(volatile type *)(address))
#endif
#define CTRL AT(int, 0x00300800)
#define STAT AT(int, 0x00300804)
#define DATA AT(short, 0x00300808)
#define MODE AT(unsigned char, 0x0030080B)
#define FAR AT(int, 0x00300840)
#define OTHER AT(int, 0x00300A00)

static int step(int k)
{
    CTRL = k;
    STAT = k * 3 + 100000;
    DATA = (short)(k + 7);
    MODE = (unsigned char)(k | 0x80);
    FAR = CTRL + STAT;
    OTHER = FAR ^ 0x5A5A;
    return CTRL + STAT + DATA + MODE + FAR + OTHER;
}

static int numbers(int k) { return (k & 1 ? 100000 : 100004) + (k & 2 ? 100008 : 100100) - 200000; }

int main(void)
{
    int k, s = 0;
    for (k = 0; k < 5; k++) {
        s = s * 7 + step(k);
        put_hex((unsigned)s);
        put_hex((unsigned)numbers(k));
    }
    return 0;
}
