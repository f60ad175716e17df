/* cos */
#include "_math.h"

double cos(double x) { return _in_cosd(x); }
