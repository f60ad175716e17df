/* tanf */
#include "_math.h"

/* Wraps _in_tans(x) in _NEAREST, which returns the value as float. */
float tanf(float x) { _NEAREST(float, _in_tans(x)); }
