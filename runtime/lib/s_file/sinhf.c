/* sinhf where float is the double format: the double function */
#include <math.h>

float sinhf(float x) { return sinh(x); }
