/* Doubles in the frame: parameters past the floating-point argument
 * registers arrive on the stack (read at offset 0 of their area too), and a
 * function whose double locals need a frame past 127 bytes reaches the far
 * ones, across a call as well. */
#include "out.h"

double six(double a, double b, double c, double d, double e, double g)
{
    return a + b * 2.0 + c * 3.0 + d * 4.0 + e * 5.0 + g * 6.0;
}

double twice(double x) { return x + x; }

double many(int k)
{
    double x0 = k * 0.25, x1 = k * 1.25, x2 = k * 2.25, x3 = k * 3.25, x4 = k * 4.25, x5 = k * 5.25,
           x6 = k * 6.25, x7 = k * 7.25, x8 = k * 8.25, x9 = k * 9.25, x10 = k * 10.25, x11 = k * 11.25,
           x12 = k * 12.25, x13 = k * 13.25, x14 = k * 14.25, x15 = k * 15.25, x16 = k * 16.25,
           x17 = k * 17.25, x18 = k * 18.25, x19 = k * 19.25;
    x19 = twice(x18) - x0;
    x0 = x19 + six(x1, x2, x3, x4, x17, x18);
    return x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + x10 + x11 + x12 + x13 + x14 + x15 + x16 + x17 +
           x18 + x19;
}

int main(void)
{
    put_hex((unsigned int)(long)six(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));
    put_hex((unsigned int)(long)six(-1.5, 0.5, 8.0, -2.0, 1000.0, 0.25));
    put_hex((unsigned int)(long)many(4));
    put_hex((unsigned int)(long)many(-12));
    return 0;
}
