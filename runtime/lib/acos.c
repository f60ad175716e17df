/* acos */
#include "_math.h"

double acos(double x) { return _i_acosd(x); }
