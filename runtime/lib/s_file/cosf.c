/* cosf where float is the double format: the double function */
#include <math.h>

float cosf(float x) { return cos(x); }
