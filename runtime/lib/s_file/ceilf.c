/* ceilf where float is the double format: the double function */
#include <math.h>

float ceilf(float x) { return ceil(x); }
