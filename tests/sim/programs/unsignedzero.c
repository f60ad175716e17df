/* Unsigned values tested against 0 in branches and in values, with the 0 on
 * either side: above 0 and at most 0 are tests of not 0 and 0. */
#include "out.h"

unsigned vals[] = {0, 1, 2, 0x80000000u, 0xffffffffu};
unsigned short hs[] = {0, 1, 0xffff};
unsigned char cs[] = {0, 1, 0xff};

int main(void)
{
    int i, r = 0;
    for (i = 0; i < 5; i++) {
        unsigned u = vals[i];
        if (u > 0)
            r += 1;
        if (0 < u)
            r += 2;
        if (u <= 0)
            r += 4;
        if (0 >= u)
            r += 8;
        r += (u > 0) * 16 + (u <= 0) * 32 + (0 < u) * 64;
        r = r * 3;
    }
    for (i = 0; i < 3; i++) {
        if (hs[i] > 0u)
            r += 5;
        if (cs[i] <= 0u)
            r += 7;
        r = r * 5;
    }
    put_hex((unsigned)r);
    return 0;
}
