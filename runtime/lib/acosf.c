/* acosf */
#include "_math.h"

/* Takes the result of _i_acoss, passed through _NEAREST as a float. */
float acosf(float x) { _NEAREST(float, _i_acoss(x)); }
