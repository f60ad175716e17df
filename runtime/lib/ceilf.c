/* ceilf */
#include "_math.h"

/* Takes the result of _i_ceils, which _NEAREST returns as a float. */
float ceilf(float x) { _NEAREST(float, _i_ceils(x)); }
