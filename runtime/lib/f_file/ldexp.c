/* ldexp where double is the single format: the float function */
#include <math.h>

extern float ldexpf(float x, int n);

double ldexp(double x, int n) { return ldexpf(x, n); }
