/* coshf where float is the double format: the double function */
#include <math.h>

float coshf(float x) { return cosh(x); }
