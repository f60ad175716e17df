/* atan2f */
#include "_math.h"

/* Passes y before x to _i_atn2s and returns through _NEAREST. */
float atan2f(float y, float x) { _NEAREST(float, _i_atn2s(y, x)); }
