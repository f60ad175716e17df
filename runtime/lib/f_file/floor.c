/* floor where double is the single format: the float function */
#include <math.h>

extern float floorf(float x);

double floor(double x) { return floorf(x); }

