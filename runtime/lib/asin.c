/* asin */
#include "_math.h"

/* Takes the result of _i_asind; _NEAREST holds the return statement. */
double asin(double x) { _NEAREST(double, _i_asind(x)); }
