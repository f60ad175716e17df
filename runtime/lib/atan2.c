/* atan2 */
#include "_math.h"

/* Passes y before x to _i_atn2d and returns through _NEAREST. */
double atan2(double y, double x) { _NEAREST(double, _i_atn2d(y, x)); }
