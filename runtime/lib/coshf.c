/* coshf */
#include "_math.h"

float coshf(float x) { return _i_coshs(x); }
