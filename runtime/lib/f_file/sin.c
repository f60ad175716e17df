/* sin where double is the single format: the float function */
#include <math.h>

extern float sinf(float x);

double sin(double x) { return sinf(x); }
