/* asin where double is the single format: the float function */
#include <math.h>

extern float asinf(float x);

double asin(double x) { return asinf(x); }
