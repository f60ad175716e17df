/* sinhf */
#include "_math.h"

float sinhf(float x) { return _i_sinhs(x); }
