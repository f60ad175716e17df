/* A value as a row of lamps, the highest bit first. */
#include "fmt.h"

int fmt_bits(char *out, unsigned value, int count)
{
    int n;

    for (n = count - 1; n >= 0; n--) {
        out[n] = value & 1 ? '*' : '.';
        value >>= 1;
    }
    return count;
}
