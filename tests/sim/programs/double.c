/* Double precision: the four operations, comparisons, conversions from and
 * to float and the integer types, double arguments and results. */
#include "out.h"

volatile double vals[] = {0.0, 1.0, -1.5, 3.25, 1e100, -2.5e-3, 123456.789, 0.1, 1e-300};
#define N (int)(sizeof vals / sizeof vals[0])

unsigned int h = 11;
void mixi(int v) { h = (h ^ (unsigned int)v) * 16777619u; }
void mixd(double d)
{
    union {
        double d;
        unsigned int u[2];
    } c;
    c.d = d;
    h = (h ^ c.u[0] ^ c.u[1]) * 16777619u;
}

double poly(double x, double a, double b, double c) { return (a * x + b) * x + c; }
double area(int n, double r) { return r * r * (double)n / 2.0; }

int main(void)
{
    int i, j;
    for (i = 0; i < N; i++) {
        for (j = 0; j < N; j++) {
            double a = vals[i], b = vals[j];
            mixd(a + b);
            mixd(a - b);
            mixd(a * b);
            if (b != 0.0)
                mixd(a / b);
            mixi((a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32);
        }
        mixd(-vals[i]);
        if (vals[i] > -2e9 && vals[i] < 2e9)
            mixi((int)vals[i]);
        if (vals[i] > -1e30 && vals[i] < 1e30)
            mixd((float)vals[i]);
        mixd((double)(i * 1000 - 3));
        mixd(poly(vals[i], 0.5, -2.0, 8.0));
        mixd(area(i, vals[i] / 8.0));
    }
    put_hex(h);
    return (int)poly(3.0, 1.0, 2.0, 3.0);
}
