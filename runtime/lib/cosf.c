/* cosf */
#include "_math.h"

float cosf(float x) { return _in_coss(x); }
