/* Call results summed into locals that lie past the short displacements of
 * the frame (words, halves and bytes). */
#include "out.h"

static int seven(int *p) { p[3] = 7; return p[3]; }
static int ten(void) { return 10; }
static short minus(void) { return -300; }
static unsigned char byte(int x) { return (unsigned char)(x + 200); }

int main(void)
{
    int pad[20];
    int total;
    short half;
    unsigned char small;
    total = seven(pad) + ten() + seven(pad + 4);
    half = minus() + minus();
    small = byte(1) + byte(2);
    put_hex(total);
    put_hex((unsigned short)half);
    put_hex(small);
    put_hex(pad[3] + pad[7]);
    return total & 0x3F;
}
