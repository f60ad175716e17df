/* cos where double is the single format: the float function */
#include <math.h>

extern float cosf(float x);

double cos(double x) { return cosf(x); }
