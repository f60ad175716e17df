/* The integer types of C and the conversions between them: sign and zero
 * extension, truncation, the usual arithmetic conversions. */
#include "out.h"

volatile int src[] = {0, 1, -1, 127, 128, 255, 256, -128, -129, 32767, 32768, 65535, 65536, -32768, 0x12345678};
signed char sc[15];
unsigned char uc[15];
short ss[15];
unsigned short us[15];

unsigned int mix(unsigned int h, unsigned int v) { return (h ^ v) * 16777619u + (h >> 7); }

int widen(signed char a, unsigned char b, short c, unsigned short d) { return a * 1000000 + b * 10000 + c * 10 + d; }

int main(void)
{
    unsigned int h = 1;
    int i;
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
        h = mix(h, a);
        h = mix(h, b);
        h = mix(h, c);
        h = mix(h, d);
        h = mix(h, a + b);
        h = mix(h, (unsigned int)c * d);
        h = mix(h, (unsigned int)a < 5u);
        h = mix(h, a < 5);
        h = mix(h, (signed char)(a + 100));
        h = mix(h, (unsigned char)(b + 100));
        h = mix(h, (short)(c * 3));
        h = mix(h, (unsigned short)(d * 3));
        h = mix(h, widen(a, b, c, d));
        b++;
        c--;
        a += 3;
        d <<= 1;
        h = mix(h, a + b + c + d);
    }
    put_hex(h);
    return uc[5] + sc[3];
}
