/* cosf */
#include "_math.h"

/* Takes the result of _in_coss, which _NEAREST returns as a float. */
float cosf(float x) { _NEAREST(float, _in_coss(x)); }
