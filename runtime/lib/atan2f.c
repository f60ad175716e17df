/* atan2f */
#include "_math.h"

float atan2f(float y, float x) { return _i_atn2s(y, x); }
