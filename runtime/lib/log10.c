/* log10 */
#include "_math.h"

double log10(double x) { return _i_log0d(x); }
