/* atan where double is the single format: the float function */
#include <math.h>

extern float atanf(float x);

double atan(double x) { return atanf(x); }
