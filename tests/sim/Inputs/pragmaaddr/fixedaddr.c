/* Objects at fixed addresses (#pragma address): a structure whose members
 * lie at offsets near and far from its start, an array of halfwords read at
 * constant and computed indices, and bytes beside a word.  The host has no
 * fixed addresses and runs the same code on plain objects. */
#include "out.h"

struct regs {
    int ctrl;
    short half;
    char byte;
    char flags;
    int pad[30];
    int far;
};
#ifndef __GNUC__
#pragma address dev=0x00300200
#pragma address table=0x00300400
#pragma address narrow=0x0030067C
#pragma address word=0x00300690
#endif
struct regs dev;
unsigned short table[64];
unsigned char narrow[3];
int word;

static void set(int k)
{
    dev.ctrl = k;
    dev.half = (short)(k * 3);
    dev.byte = (char)(k + 1);
    dev.flags = (char)(dev.byte | 0x40);
    dev.far = k << 4;
    table[0] = (unsigned short)(k + 0x8000);
    table[5] = (unsigned short)k;
    table[63] = (unsigned short)(k * 7);
    table[k & 63] += 1;
    narrow[0] = (unsigned char)k;
    narrow[2] = (unsigned char)(k + 0x90);
    word = k * 11;
}

static int get(int k)
{
    return dev.ctrl + dev.half + dev.byte + dev.flags + dev.far + table[0] + table[5] + table[63] +
           table[k & 63] + narrow[0] + narrow[2] + word;
}

int main(void)
{
    int k, s = 0;
    for (k = 0; k < 40; k += 7) {
        set(k);
        s = s * 5 + get(k);
        put_hex((unsigned)s);
    }
    put_hex((unsigned)(int)&table[3] - (unsigned)(int)&table[0]);
    put_hex((unsigned)dev.far);
    return 0;
}
