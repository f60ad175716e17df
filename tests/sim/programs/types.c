/* The integer types of C and the conversions between them: sign and zero
 * extension, truncation, the usual arithmetic conversions. */
#include "out.h"

/* main narrows each value of src into four arrays, loads them back and feeds the results of
   conversions and arithmetic into one running hash per group, which it prints by name at the end.
   src is volatile, so the values must be read at run time and the conversions cannot be folded
   beforehand. The four arrays and the loops rely on its 15 elements. */
volatile int src[] = {0, 1, -1, 127, 128, 255, 256, -128, -129, 32767, 32768, 65535, 65536, -32768, 0x12345678};
signed char sc[15];
unsigned char uc[15];
short ss[15];
unsigned short us[15];

/* One hash per group of operations, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { LOAD, PROMOTE, COMPARE, TRUNCATE, CALL, UPDATE, GROUPS };
/* Must stay in the order of the enum, whose constants index both this table and h. */
const char *const group_name[GROUPS] = {"load", "promote", "compare", "truncate", "call", "update"};
unsigned int h[GROUPS];

unsigned int mix(unsigned int h, unsigned int v) { return (h ^ v) * 16777619u + (h >> 7); }

int widen(signed char a, unsigned char b, short c, unsigned short d) { return a * 1000000 + b * 10000 + c * 10 + d; }

int main(void)
{
    int i;
    /* A start of 0 would hide the first values, since mix(0, 0) is 0. */
    for (i = 0; i < GROUPS; i++)
        h[i] = 1;
    for (i = 0; i < 15; i++) {
        int v = src[i];
        sc[i] = (signed char)v;
        uc[i] = (unsigned char)v;
        ss[i] = (short)v;
        us[i] = (unsigned short)v;
    }
    for (i = 0; i < 15; i++) {
        signed char a = sc[i];
        unsigned char b = uc[i];
        short c = ss[i];
        unsigned short d = us[i];
        h[LOAD] = mix(h[LOAD], a);
        h[LOAD] = mix(h[LOAD], b);
        h[LOAD] = mix(h[LOAD], c);
        h[LOAD] = mix(h[LOAD], d);
        /* Both operands become int before the add, so 255 stored in each gives -1 + 255 = 254. */
        h[PROMOTE] = mix(h[PROMOTE], a + b);
        h[PROMOTE] = mix(h[PROMOTE], (unsigned int)c * d);
        /* For a = -1 the unsigned comparison gives 0, as a becomes 0xFFFFFFFF, while the signed
           one below gives 1. */
        h[COMPARE] = mix(h[COMPARE], (unsigned int)a < 5u);
        h[COMPARE] = mix(h[COMPARE], a < 5);
        /* The sum is formed in int and then cut: 127 + 100 = 227 becomes -29. */
        h[TRUNCATE] = mix(h[TRUNCATE], (signed char)(a + 100));
        h[TRUNCATE] = mix(h[TRUNCATE], (unsigned char)(b + 100));
        h[TRUNCATE] = mix(h[TRUNCATE], (short)(c * 3));
        h[TRUNCATE] = mix(h[TRUNCATE], (unsigned short)(d * 3));
        h[CALL] = mix(h[CALL], widen(a, b, c, d));
        /* These updates wrap at the width of the variable: b goes from 255 to 0. They come last,
           so the groups above see the loaded values, and they leave the arrays alone. */
        b++;
        c--;
        a += 3;
        d <<= 1;
        h[UPDATE] = mix(h[UPDATE], a + b + c + d);
    }
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
    }
    /* 255 + 127 = 382. */
    return uc[5] + sc[3];
}
