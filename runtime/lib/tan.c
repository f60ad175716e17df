/* tan */
#include "_math.h"

double tan(double x) { return _in_tand(x); }
