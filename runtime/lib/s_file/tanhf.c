/* tanhf where float is the double format: the double function */
#include <math.h>

float tanhf(float x) { return tanh(x); }
