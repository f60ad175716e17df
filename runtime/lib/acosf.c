/* acosf */
#include "_math.h"

float acosf(float x) { return _i_acoss(x); }
