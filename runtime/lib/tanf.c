/* tanf */
#include "_math.h"

float tanf(float x) { return _in_tans(x); }
