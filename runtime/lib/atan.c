/* atan */
#include "_math.h"

/* Takes the result of _i_atand; the return sits inside _NEAREST. */
double atan(double x) { _NEAREST(double, _i_atand(x)); }
