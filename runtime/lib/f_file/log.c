/* log where double is the single format: the float function */
#include <math.h>

extern float logf(float x);

double log(double x) { return logf(x); }
