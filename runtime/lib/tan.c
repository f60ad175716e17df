/* tan */
#include "_math.h"

/* Leaves the work to _in_tand and the return to _NEAREST. */
double tan(double x) { _NEAREST(double, _in_tand(x)); }
