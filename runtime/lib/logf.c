/* logf */
#include "_math.h"

/* x goes to _in_logs untested, whereas log screens it with _logdspecial first. */
float logf(float x) { _NEAREST(float, _in_logs(x)); }
