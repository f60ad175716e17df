/* floor */
#include "_math.h"

/* Takes the result of _i_flord; the return statement comes from _NEAREST. */
double floor(double x) { _NEAREST(double, _i_flord(x)); }
