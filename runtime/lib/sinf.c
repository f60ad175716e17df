/* sinf */
#include "_math.h"

float sinf(float x) { return _in_sins(x); }
