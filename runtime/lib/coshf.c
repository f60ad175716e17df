/* coshf */
#include "_math.h"

/* Takes the result of _i_coshs, which _NEAREST returns as a float. */
float coshf(float x) { _NEAREST(float, _i_coshs(x)); }
