/* logf where float is the double format: the double function */
#include <math.h>

float logf(float x) { return log(x); }
