/* sinf where float is the double format: the double function */
#include <math.h>

float sinf(float x) { return sin(x); }
