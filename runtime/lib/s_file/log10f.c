/* log10f where float is the double format: the double function */
#include <math.h>

float log10f(float x) { return log10(x); }
