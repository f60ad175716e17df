/* asinf where float is the double format: the double function */
#include <math.h>

float asinf(float x) { return asin(x); }
