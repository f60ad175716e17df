/* atan2 where double is the single format: the float function */
#include <math.h>

extern float atan2f(float y, float x);

double atan2(double y, double x) { return atan2f(y, x); }
