/* fmodf where float is the double format: the double function */
#include <math.h>

float fmodf(float x, float y) { return fmod(x, y); }
