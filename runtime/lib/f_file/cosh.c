/* cosh where double is the single format: the float function */
#include <math.h>

extern float coshf(float x);

double cosh(double x) { return coshf(x); }
