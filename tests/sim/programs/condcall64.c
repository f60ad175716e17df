/* A call's 64-bit result taken as an argument, with a conditional arm that
 * calls the same function as the next argument: the first result stays
 * where it is while the arm's call returns its own. */
#include <stdarg.h>
#include "out.h"

static unsigned long long inc(unsigned long long v) { return v + 1; }
static double half(double v) { return v / 2.0; }
unsigned long long ga = 10, gb = 20;
int gc = 0, gd = 1;

static void show(const char *s, ...)
{
    va_list ap;
    unsigned long long x, y;
    va_start(ap, s);
    x = va_arg(ap, unsigned long long);
    y = va_arg(ap, unsigned long long);
    va_end(ap);
    put_str(s);
    put_hex((unsigned int)x);
    put_hex((unsigned int)(x >> 32));
    put_hex((unsigned int)y);
}

static void two(const char *s, unsigned long long x, unsigned long long y)
{
    put_str(s);
    put_hex((unsigned int)x);
    put_hex((unsigned int)y);
}

static void dbl(const char *s, double x, double y)
{
    put_str(s);
    put_hex((unsigned int)(x * 4.0));
    put_hex((unsigned int)(y * 4.0));
}

int main(void)
{
    unsigned long long a = 10, b = 20;
    int c = 0;
    show("variadic locals\n", inc(a), c ? 1ULL : inc(b));
    show("variadic globals\n", inc(ga), gc ? 1ULL : inc(gb));
    show("variadic taken\n", inc(ga), gd ? inc(gb + 0x100000000ULL) : 1ULL);
    show("arm first\n", gc ? 1ULL : inc(gb), inc(ga));
    two("prototyped\n", inc(a), c ? 1ULL : inc(b));
    two("both arms\n", inc(ga), gc ? inc(ga) : inc(gb));
    dbl("double\n", half(5.0), gc ? 1.0 : half(9.0));
    return 0;
}
