/* tan where double is the single format: the float function */
#include <math.h>

extern float tanf(float x);

double tan(double x) { return tanf(x); }
