/* atanf */
#include "_math.h"

/* Takes the result of _i_atans, which _NEAREST returns as a float. */
float atanf(float x) { _NEAREST(float, _i_atans(x)); }
