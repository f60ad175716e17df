/* sinf */
#include "_math.h"

/* Passes the float result type to _NEAREST, with _in_sins(x) as the expression. */
float sinf(float x) { _NEAREST(float, _in_sins(x)); }
