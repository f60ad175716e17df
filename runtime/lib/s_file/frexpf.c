/* frexpf where float is the double format: frexp */
#include <math.h>

float frexpf(float x, int *e) { return frexp(x, e); }
