/* Doubles computed straight into their argument registers while the next
 * arguments are computed: without optimization on the models with double
 * registers, a value waiting in DR10 for the call was taken as a free
 * register by the expression of an earlier argument, and the call received
 * that expression's last value. */
#include "out.h"

static double sum6(double a, double b, double c, double d, double e, double f)
{
    return a + 2.0 * b + 3.0 * c + 4.0 * d + 5.0 * e + 6.0 * f;
}

static float sum6f(float a, float b, float c, float d, float e, float f)
{
    return a + 2.0f * b + 3.0f * c + 4.0f * d + 5.0f * e + 6.0f * f;
}

double plain(double r) { return sum6(r, 2.0 * r, 3.0 * r, 4.0 * r, 5.0 * r, 6.0 * r); }
double nested(double r) { return sum6(r, (1.0 + r * (1.0 + r * (1.0 + r))), 2.0 * r, 3.0 * r, (1.0 + r * (1.0 + r)), (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r))))); }
double deep(double r) { return sum6(r, (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * (1.0 + r * r))))))), 2.0 * r, 3.0 * r, 1.0, 1.0); }
float single(float r) { return sum6f(r, (1.0f + r * (1.0f + r * (1.0f + r))), 2.0f * r, 3.0f * r, (1.0f + r * (1.0f + r)), (1.0f + r * (1.0f + r * (1.0f + r * (1.0f + r))))); }

static void word(const char *s, double v)
{
    put_str(s);
    put_hex((unsigned int)(long)(v * 64.0));
}

int main(void)
{
    word("plain\n", plain(0.5));
    word("nested\n", nested(0.5));
    word("deep\n", deep(0.5));
    word("single\n", (double)single(0.5f));
    return 0;
}
