/* logf */
#include "_math.h"

float logf(float x) { return _in_logs(x); }
