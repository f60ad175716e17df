/* acos where double is the single format: the float function */
#include <math.h>

extern float acosf(float x);

double acos(double x) { return acosf(x); }
