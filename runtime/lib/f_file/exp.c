/* exp where double is the single format: the float function */
#include <math.h>

extern float expf(float x);

double exp(double x) { return expf(x); }
