/* sqrtf where float is the double format: the double function */
#include <math.h>

float sqrtf(float x) { return sqrt(x); }
