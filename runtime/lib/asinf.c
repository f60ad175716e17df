/* asinf */
#include "_math.h"

float asinf(float x) { return _i_asins(x); }
