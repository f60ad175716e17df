/* Products of halfwords, signed and unsigned, at the ends of their ranges,
 * and sums of small constants that the optimizer may fold into one load. */
#include "out.h"

static short s[] = {0, 1, -1, 32767, -32768, 300, -300};
static unsigned short u[] = {0, 1, 65535, 32768, 40000, 300, 255};

static int smul(const short *p, const short *q) { return *p * *q; }
static unsigned umul(const unsigned short *p, const unsigned short *q) { return (unsigned)*p * *q; }
static int mixed(const short *p, const unsigned short *q) { return *p * *q; }

static int consts(int i)
{
    int a = 100, b = 27, c = 28;
    if (i & 1)
        a += b;
    else
        a += c;
    return a + (i > 3 ? 60 + 67 : 60 + 68);
}

int main(void)
{
    int i, j;
    unsigned r = 0;
    for (i = 0; i < 7; i++) {
        for (j = 0; j < 7; j++)
            r = r * 31 + (unsigned)smul(&s[i], &s[j]) + umul(&u[i], &u[j]) + (unsigned)mixed(&s[i], &u[j]);
        put_hex(r);
        put_hex(consts(i));
    }
    return 0;
}
