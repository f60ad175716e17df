/* sinhf */
#include "_math.h"

/* Float counterpart built on _i_sinhs, returning through _NEAREST. */
float sinhf(float x) { _NEAREST(float, _i_sinhs(x)); }
