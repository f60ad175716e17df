/* Constants that the 8-bit immediate move cannot take, loaded into
 * registers, added, and stored by byte and halfword stores: the values that
 * are built from moves, shifts, adds, complements and zero extensions, their
 * neighbours that stay literals, and the 20- and 28-bit forms. */
#include "out.h"

unsigned char bytes[4];
unsigned short halves[4];

int c200(void) { return 200; }
int c300(void) { return 300; }
int c301(void) { return 301; }
int c256(void) { return 256; }
int c4608(void) { return 0x1200; }
int c4660(void) { return 0x1234; }
int cm300(void) { return -300; }
int c4848(void) { return 0x12F0; }
int cm4848(void) { return -0x12F0; }
int c7f90(void) { return 0x7F90; }
int c7fff(void) { return 0x7FFF; }
int cm32896(void) { return -32896; }
int cfff0(void) { return 0xFFF0; }
int c18h(void) { return 18 << 16; }
int cc8h(void) { return 0xC80000; }
int cmin(void) { return (int)0x80000000; }
int c300h(void) { return 300 << 16; }
int cm65536(void) { return -65536; }
int c7fffh(void) { return 0x7FFF0000; }
int c1234h(void) { return 0x12340000; }
int c123456(void) { return 0x123456; }
int c345680(void) { return 0x345680; }
int cm8000080(void) { return -0x8000080; }
int c12345678(void) { return 0x12345678; }
int add_wide(int x) { return x + 0x1234 + (x << 1) * 0x12F0; }

void store_all(int k)
{
    bytes[0] = 200;
    bytes[1] = (unsigned char)(0xFFF0 + k);
    bytes[2] = 300 + k;
    halves[0] = 0xFFF0;
    halves[1] = 200;
    halves[2] = 0x7FFF;
    halves[3] = 0x1234 + k;
}

int main(void)
{
    static int (*const all[])(void) = {c200,  c300,   c301,   c256,    c4608,   c4660,    cm300,    c4848,
                                       cm4848, c7f90, c7fff,  cm32896, cfff0,   c18h,     cc8h,     cmin,
                                       c300h, cm65536, c7fffh, c1234h, c123456, c345680,  cm8000080, c12345678};
    unsigned i, sum = 0;
    for (i = 0; i < sizeof all / sizeof all[0]; ++i) {
        put_hex((unsigned)all[i]());
        sum += (unsigned)all[i]();
    }
    put_hex((unsigned)add_wide(3));
    store_all(1);
    for (i = 0; i < 4; ++i)
        put_hex(bytes[i] * 65536u + halves[i]);
    put_hex(sum);
    return sum == 0u ? 1 : 0;
}
