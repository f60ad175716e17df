/* log10f */
#include "_math.h"

/* The first argument of _NEAREST matches the return type, here float. */
float log10f(float x) { _NEAREST(float, _i_log0s(x)); }
