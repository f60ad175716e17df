/* floor */
#include "_math.h"

double floor(double x) { return _i_flord(x); }
