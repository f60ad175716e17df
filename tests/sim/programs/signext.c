/* Signed bytes and halfwords loaded, copied, stored narrower and wider,
 * masked, shifted and compared, with values on both sides of 0 and at the
 * ends of their ranges: a sign extension that only repeats what a
 * sign-extending load did, or whose bits no consumer reads, may go; one
 * whose upper bits are read must stay. */
#include "out.h"

static signed char sb[] = {0, 1, -1, 127, -128, 100, -100};
static short sh[] = {0, 1, -1, 32767, -32768, 1000, -1000};
static signed char o8[8];
static short o16[8];
static int o32[8];

static int sum(const short *p, int n)
{
    int t = 0, i;
    for (i = 0; i < n; i++) {
        t += *p;
        p++;
    }
    return t;
}

static int narrow(signed char c, short s, int i)
{
    signed char d = (signed char)(c + 1);
    short e = (short)(s * 3);
    o8[i] = d;
    o16[i] = e;
    o32[i] = d;
    return (d < 0) + 2 * (e < 0) + 4 * ((d & 0x40) != 0) + 8 * (d == -127) + ((e << 16) >> 20) + (d << 24);
}

static int mask(const signed char *p)
{
    signed char v = *p;
    short w = v;
    return (w & 0xff) + ((w >> 4) & 0xfff0) + (v >= 0 ? 100 : 200);
}

int main(void)
{
    int i, r = 0;
    for (i = 0; i < 7; i++) {
        r = r * 31 + narrow(sb[i], sh[i], i);
        r = r * 7 + mask(&sb[i]);
        put_hex(r);
    }
    put_hex(sum(sh, 7));
    for (i = 0; i < 7; i++)
        put_hex((o8[i] & 0xff) + ((o16[i] & 0xffff) << 8) + o32[i]);
    return 0;
}
