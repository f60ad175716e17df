/* cos */
#include "_math.h"

/* Takes the result of _in_cosd; the return statement comes from _NEAREST. */
double cos(double x) { _NEAREST(double, _in_cosd(x)); }
