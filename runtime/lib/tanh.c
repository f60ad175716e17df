/* tanh */
#include "_math.h"

double tanh(double x) { return _i_tanhd(x); }
