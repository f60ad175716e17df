/* atanf where float is the double format: the double function */
#include <math.h>

float atanf(float x) { return atan(x); }
