/* floorf */
#include "_math.h"

float floorf(float x) { return _i_flors(x); }
