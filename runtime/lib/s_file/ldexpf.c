/* ldexpf where float is the double format: the double function */
#include <math.h>

float ldexpf(float x, int n) { return ldexp(x, n); }
