/* atan2f where float is the double format: the double function */
#include <math.h>

float atan2f(float y, float x) { return atan2(y, x); }
