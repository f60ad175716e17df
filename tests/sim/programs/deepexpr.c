/* Expressions nested deeper than the registers reach (Horner's rule written
 * out): without optimization the values waiting for their inner operands
 * outnumber the registers of their kind, and the allocator sends some to the
 * frame, doubles in slots of two words, also past a large frame and with a
 * call among the operands. */
#include "out.h"

double pd6(double r) { return (1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*r*1.0)))))); }
double pd16(double r) { return (1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*r*1.0)))))))))))))))); }
float pf16(float r) { return (1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*(1.0f+r*r*1.0f)))))))))))))))); }
long long pl16(long long r) { return (1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*r*1)))))))))))))))); }
int pi16(int r) { return (1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*(1+r*r*1)))))))))))))))); }
static double twice(double x) { return 2.0 * x; }
double pcall(double r) { return 1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * twice(r * (1.0 + r)))))));}
double pframe(double r, int i)
{
    double far[40];
    int k;
    for (k = 0; k < 40; ++k)
        far[k] = k;
    return far[i] + (1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*(1.0+r*r*1.0))))))));
}

static void word(const char *s, double v)
{
    put_str(s);
    put_hex((unsigned int)(long)(v * 64.0));
}

int main(void)
{
    long long l = pl16(3);
    word("pd6 0.5\n", pd6(0.5));
    word("pd6 -1.5\n", pd6(-1.5));
    word("pd16 0.75\n", pd16(0.75));
    word("pf16 0.5\n", (double)pf16(0.5f));
    put_str("pl16 3\n");
    put_hex((unsigned int)l);
    put_hex((unsigned int)(l >> 32));
    put_str("pi16 -2\n");
    put_hex((unsigned int)pi16(-2));
    word("pcall 0.5\n", pcall(0.5));
    word("pframe 0.5\n", pframe(0.5, 39));
    return 0;
}
