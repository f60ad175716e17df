/* A double copied from one variable into another and then read whole: on
 * kxbf, with optimization, the copy of a parameter passed on the stack went
 * word by word into the local's frame slot while the local was held in a
 * register pair that nothing loaded (the reduction of the mathematics
 * library by pi/2 returned (lo, 0) for (hi, lo)). */
#include "out.h"

static void words(const char *s, double v)
{
    union { double d; unsigned int w[2]; } u;
    u.d = v;
    put_str(s);
    put_hex(u.w[0] ^ u.w[1]);
    put_hex((unsigned int)(long)(v * 1024.0));
}

static int split(double x, double *hi, double *lo)
{
    double b = x;
    *lo = b - 0.5;
    *hi = b + 0.5;
    return 1;
}

/* the exact sum of the library's reduction */
static int fast_sum(double x, double e, double *hi, double *lo)
{
    double b = x, l = e;
    do { double s = b + l; *lo = l - (s - b); *hi = s; } while (0);
    return 2;
}

double g = 3.25;

static double chain(double x)
{
    double a = x, b, c;
    b = a;
    c = g;
    g = b;
    return a * 2.0 + b + c;
}

int main(void)
{
    double hi = 7.0, lo = 7.0;
    put_hex((unsigned int)split(2.0, &hi, &lo));
    words("split hi\n", hi);
    words("split lo\n", lo);
    put_hex((unsigned int)fast_sum(1.5, 0.001, &hi, &lo));
    words("sum hi\n", hi);
    words("sum lo\n", lo);
    words("chain\n", chain(1.5));
    words("global\n", g);
    return 0;
}
