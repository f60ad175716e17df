/* asinf */
#include "_math.h"

/* Takes the result of _i_asins, which _NEAREST returns as a float. */
float asinf(float x) { _NEAREST(float, _i_asins(x)); }
