/* ceilf */
#include "_math.h"

float ceilf(float x) { return _i_ceils(x); }
