/* acosf where float is the double format: the double function */
#include <math.h>

float acosf(float x) { return acos(x); }
