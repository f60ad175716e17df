/* log10f */
#include "_math.h"

float log10f(float x) { return _i_log0s(x); }
