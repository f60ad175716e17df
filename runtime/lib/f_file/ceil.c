/* ceil where double is the single format: the float function */
#include <math.h>

extern float ceilf(float x);

double ceil(double x) { return ceilf(x); }
