/* Doubles compared on a model without double-precision registers: a
 * parameter with a static, elements of an array with a static, for each
 * relation's routine. */
#include "out.h"

double limit = 2.5;
double vals[4] = {1.0, 2.5, 3.75, -8.0};

int over(double x) { return x > limit; }

int main(void)
{
    int i, n = 0;
    for (i = 0; i < 4; i++) {
        n = n * 2 + over(vals[i]);
        if (vals[i] <= limit)
            n += 16;
        if (vals[i] == limit)
            n += 256;
        if (vals[i] != vals[3])
            n += 4096;
    }
    put_hex(n);
    return 0;
}
