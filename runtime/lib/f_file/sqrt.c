/* sqrt where double is the single format: the float function */
#include <math.h>

extern float sqrtf(float x);

double sqrt(double x) { return sqrtf(x); }
