/* atan */
#include "_math.h"

double atan(double x) { return _i_atand(x); }
