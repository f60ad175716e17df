/* log10 */
#include "_math.h"

/* _NEAREST has to supply the return statement, since the body holds nothing else. */
double log10(double x) { _NEAREST(double, _i_log0d(x)); }
