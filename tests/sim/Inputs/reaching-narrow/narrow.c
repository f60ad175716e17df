/* Loops whose char or short variable is set to an int constant in front:
 * the variable holds the constant where its type holds the value (the
 * zero-trip test in front goes, the loop always entered), and the wrapped
 * value where it does not (200 in a signed char is -56, 40000 in a short
 * -25536, 256 in an unsigned char 0), where the loop is never entered. */
#include "out.h"

int a[64];

static int start_char(int fits)
{
    signed char j;
    int s = 1;
    if (fits)
        for (j = 120; j > 100; j--)
            s = s * 3 + a[j & 63];
    else
        for (j = 200; j > 100; j--)
            s = s * 3 + a[j & 63];
    return s * 7 + j;
}

static int limit_char(void)
{
    signed char n;
    int i, s = 1;
    n = 200;
    for (i = 0; i < n; i++)
        s = s * 3 + a[i & 63];
    return s * 7 + i;
}

static int limit_short(int fits)
{
    short n;
    int i, s = 1;
    if (fits) {
        n = 9;
        for (i = 0; i < n; i++)
            s = s * 3 + a[i & 63];
    } else {
        n = 40000;
        for (i = 0; i < n; i++)
            s = s * 3 + a[i & 63];
    }
    return s * 7 + i;
}

static int limit_uchar(void)
{
    unsigned char n;
    int i, s = 1;
    n = 256;
    for (i = 0; i < n; i++)
        s = s * 3 + a[i & 63];
    return s * 7 + i;
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++)
        a[i] = (i * 13) % 7 - 3;
    put_hex((unsigned)start_char(1));
    put_hex((unsigned)start_char(0));
    put_hex((unsigned)limit_char());
    put_hex((unsigned)limit_short(1));
    put_hex((unsigned)limit_short(0));
    put_hex((unsigned)limit_uchar());
    return 0;
}
