/* ceil */
#include "_math.h"

double ceil(double x) { return _i_ceild(x); }
