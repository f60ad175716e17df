/* log10 where double is the single format: the float function */
#include <math.h>

extern float log10f(float x);

double log10(double x) { return log10f(x); }
