/* Sums over arrays of every narrow integer type, each element read once
 * into a compiler temporary widened by the sum, and over wider types: the
 * loops are parallel, and below the run-time threshold the serial version
 * keeps the temporary in a carrier static. */
#include "out.h"
#define SUMS(name, elem, acc)                                                  \
    elem name##_data[300];                                                     \
    unsigned int name(const void *p, int n)                                    \
    {                                                                          \
        const elem *b = (const elem *)p;                                       \
        acc sum = 0, squares = 0;                                              \
        int k;                                                                 \
        for (k = 0; k < n; k++) {                                              \
            sum += b[k];                                                       \
            squares += (acc)b[k] * b[k];                                       \
        }                                                                      \
        return (unsigned int)sum << 16 ^ (unsigned int)squares;                \
    }
SUMS(uc, unsigned char, unsigned int)
SUMS(sc, signed char, int)
SUMS(us, unsigned short, unsigned int)
SUMS(ss, short, int)
SUMS(ui, unsigned int, unsigned int)
SUMS(ucl, unsigned char, long)
SUMS(usl, unsigned short, unsigned long)

int main(void)
{
    static const int counts[] = {3, 17, 47, 59, 60, 100, 141, 300};
    int k;
    for (k = 0; k < 300; k++) {
        uc_data[k] = (unsigned char)(k * 37 + 11);
        sc_data[k] = (signed char)(k * 53 - 7);
        us_data[k] = (unsigned short)(k * 40009u + 3);
        ss_data[k] = (short)(k * 30011 - 5);
        ui_data[k] = k * 2654435761u;
        ucl_data[k] = (unsigned char)(200 - k);
        usl_data[k] = (unsigned short)(65000 - k * 7);
    }
    for (k = 0; k < (int)(sizeof counts / sizeof counts[0]); k++) {
        put_hex(uc(uc_data, counts[k]));
        put_hex(sc(sc_data, counts[k]));
        put_hex(us(us_data, counts[k]));
        put_hex(ss(ss_data, counts[k]));
        put_hex(ui(ui_data, counts[k]));
        put_hex(ucl(ucl_data, counts[k]));
        put_hex(usl(usl_data, counts[k]));
    }
    return 0;
}
