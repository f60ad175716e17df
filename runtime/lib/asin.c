/* asin */
#include "_math.h"

double asin(double x) { return _i_asind(x); }
