/* expf */
#include "_math.h"

/* Takes the result of _in_exps, which _NEAREST returns as a float. */
float expf(float x) { _NEAREST(float, _in_exps(x)); }
