/* tanf where float is the double format: the double function */
#include <math.h>

float tanf(float x) { return tan(x); }
