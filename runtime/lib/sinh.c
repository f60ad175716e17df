/* sinh */
#include "_math.h"

double sinh(double x) { return _i_sinhd(x); }
