/* sinh where double is the single format: the float function */
#include <math.h>

extern float sinhf(float x);

double sinh(double x) { return sinhf(x); }
