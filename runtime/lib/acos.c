/* acos */
#include "_math.h"

/* Takes the result of _i_acosd; the return statement comes from _NEAREST. */
double acos(double x) { _NEAREST(double, _i_acosd(x)); }
