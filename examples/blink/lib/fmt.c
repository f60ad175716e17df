/* Text and hexadecimal digits. */
#include "fmt.h"

int fmt_text(char *out, const char *text)
{
    int n = 0;

    while (text[n]) {
        out[n] = text[n];
        n++;
    }
    return n;
}

int fmt_hex(char *out, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    int n;

    /* Filled from the right, since the lowest digit comes out first: 0x1a3 in 2 digits gives "a3",
       0x5 gives "05". */
    for (n = digits - 1; n >= 0; n--) {
        out[n] = hex[value & 15];
        value >>= 4;
    }
    return digits;
}
