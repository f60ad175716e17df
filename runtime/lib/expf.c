/* expf */
#include "_math.h"

float expf(float x) { return _in_exps(x); }
