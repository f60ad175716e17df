/* tanh */
#include "_math.h"

/* Computes through _i_tanhd, with _NEAREST supplying the return. */
double tanh(double x) { _NEAREST(double, _i_tanhd(x)); }
