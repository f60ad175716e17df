/* atanf */
#include "_math.h"

float atanf(float x) { return _i_atans(x); }
