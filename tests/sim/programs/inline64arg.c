/* A call's long long result passed, narrowed, to a parameter of a function
 * that is expanded inline: the argument keeps the mark of its deleted cast
 * while the expansion converts it to the parameter's type, and the
 * conversion takes the low word from the value's two words (int, short and
 * char parameters, positive and negative values, a result that needs its
 * high word to be right, sums, products and shifts of such results, one
 * expansion inside another, elements read through a pointer). */
#include "out.h"

static int as_int(int c) { return c; }
static int as_short(short c) { return c + 1; }
static int as_char(char c) { return c * 2; }
static unsigned as_uchar(unsigned char c) { return c; }
static int twice(char c) { return as_int(c) * 2; }

long long g = 3;
long long big = 0x1234567880000005LL;
long long neg = -300;
long long two[2] = {0x7FFF00001234LL, -0x100000003LL};
long long h(void) { return g; }
long long wide(void) { return big; }
long long low(void) { return neg; }
int r;

void func(void) { r = as_int(h()); }
int through(long long *p) { return as_int(*p) + as_short(p[1]); }

int main(void)
{
    func();
    put_hex(r);
    put_hex(as_int(wide()));
    put_hex(as_short(wide()));
    put_hex(as_char(low()));
    put_hex(as_short(low()));
    put_hex(as_uchar(wide()) + as_int(low()));
    put_hex(as_int(wide() * 3) + twice(wide() + low()));
    put_hex(as_uchar(h() - wide()) + as_short(wide() >> 36));
    put_hex(through(two));
    g = -7;
    func();
    put_hex(r);
    return 0;
}
