/* cosh */
#include "_math.h"

double cosh(double x) { return _i_coshd(x); }
