/* A variable bound to a register by #pragma global_register lives in that
 * register in every function of the program: this unit and other.c write and
 * read it, directly, through calls, as an argument and as a result. */
#include "out.h"
#include "globalreg.h"

int g;
unsigned char c;

static int twice(int x)
{
    g = g + x;
    return g * 2;
}

static int sum(int a, int b) { return a + b; }

int main(void)
{
    int i, s = 0;
    g = 5;
    c = 250;
    for (i = 0; i < 10; i++) {
        s += twice(i);
        s += bump(i);
        c = (unsigned char)(c + 3);
    }
    put_hex((unsigned)s);
    put_hex((unsigned)g);
    put_hex((unsigned)c);
    s = sum(g, readg()) + wide();
    put_hex((unsigned)s);
    setg(-7);
    put_hex((unsigned)(g + c));
    setc(0x1234);
    put_hex((unsigned)c);
    put_hex((unsigned)wide());
    s = c;
    put_hex((unsigned)(s << 4));
    return g == -7 ? 0 : 1;
}
