/* ceil */
#include "_math.h"

/* Takes the result of _i_ceild; the return statement comes from _NEAREST. */
double ceil(double x) { _NEAREST(double, _i_ceild(x)); }
