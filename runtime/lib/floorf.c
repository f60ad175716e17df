/* floorf */
#include "_math.h"

/* Takes the result of _i_flors, which _NEAREST returns as a float. */
float floorf(float x) { _NEAREST(float, _i_flors(x)); }
