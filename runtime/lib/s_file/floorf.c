/* floorf where float is the double format: the double function */
#include <math.h>

float floorf(float x) { return floor(x); }

