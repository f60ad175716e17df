/* Unsigned bytes and halfwords compared, tested, masked, added, shifted and
 * stored, with values on both sides of 0x80 and 0x8000: the zero extensions
 * that a compare or a narrow consumer makes needless may go, the others
 * must stay.  Equal, smaller and larger pairs, a byte against a halfword,
 * against small immediates and against constants above 32767, a loaded
 * value with a second use beside its compare, sums of bytes in a loop. */
#include "out.h"

static unsigned char b[] = {0, 1, 100, 127, 128, 200, 255};
static unsigned short h[] = {0, 1, 1000, 32767, 32768, 40000, 65535};
static unsigned char out8[8];
static unsigned short out16[8];

static int cmp8(const unsigned char *p, const unsigned char *q)
{
    return (*p < *q) + 2 * (*p <= *q) + 4 * (*p == *q) + 8 * (*p >= *q) + 16 * (*p > *q) + 32 * (*p != *q);
}

static int cmp16(const unsigned short *p, const unsigned short *q)
{
    return (*p < *q) + 2 * (*p <= *q) + 4 * (*p == *q) + 8 * (*p >= *q) + 16 * (*p > *q) + 32 * (*p != *q);
}

static int mix(const unsigned char *p, const unsigned short *q)
{
    return (*p < *q) + 2 * (*q < *p) + 4 * (*p == *q);
}

static int imm(const unsigned char *p)
{
    return (*p == 100) + 2 * (*p < 100) + 4 * (*p != 127) + 8 * (*p > 0) + 16 * (*p >= 100);
}

static int wide(const unsigned short *p)
{
    return (*p >= 40000) + 2 * (*p > 32768) + 4 * (*p == 65535) + 8 * (*p == 40000);
}

static int tst(const unsigned char *p, const unsigned char *q)
{
    return ((*p & *q) == 0) + 2 * ((*p & 0x80) != 0) + 4 * (*p == 0);
}

static int both(const unsigned char *p, const unsigned char *q)
{
    unsigned char x = *p, y = *q;
    return (x < y) * 1000 + x;
}

static int sum(const unsigned char *q, int n)
{
    int s = 0;
    while (n-- > 0) {
        unsigned char c = *q;
        s += c;
        q++;
    }
    return s;
}

static int narrow(unsigned char v, unsigned short w, int i)
{
    unsigned char t = (unsigned char)(v + 3);
    out8[i] = t;
    out16[i] = (unsigned short)(w + v);
    return (t << 24) + ((unsigned short)(w ^ 0x5555) << 16) + (v & 0x7f) + ((w & 0xff) == 0x40);
}

int main(void)
{
    int i, j, r = 0;
    for (i = 0; i < 7; i++) {
        for (j = 0; j < 7; j++) {
            r = r * 3 + cmp8(&b[i], &b[j]);
            r = r * 5 + cmp16(&h[i], &h[j]);
            r = r * 7 + mix(&b[i], &h[j]);
            r = r * 11 + tst(&b[i], &b[j]);
            r = r * 13 + both(&b[i], &b[j]);
        }
        r = r * 17 + imm(&b[i]) + 32 * wide(&h[i]);
        r ^= narrow(b[i], h[i], i);
        put_hex(r);
    }
    put_hex(sum(b, 7));
    for (i = 0; i < 7; i++)
        put_hex(out8[i] + (out16[i] << 8));
    return 0;
}
