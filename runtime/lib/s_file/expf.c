/* expf where float is the double format: the double function */
#include <math.h>

float expf(float x) { return exp(x); }
