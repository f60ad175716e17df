/* powf where float is the double format: the double function */
#include <math.h>

float powf(float x, float y) { return pow(x, y); }
