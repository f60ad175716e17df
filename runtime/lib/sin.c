/* sin */
#include "_math.h"

double sin(double x) { return _in_sind(x); }
