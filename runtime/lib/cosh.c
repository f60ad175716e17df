/* cosh */
#include "_math.h"

/* Takes the result of _i_coshd; the return statement comes from _NEAREST. */
double cosh(double x) { _NEAREST(double, _i_coshd(x)); }
