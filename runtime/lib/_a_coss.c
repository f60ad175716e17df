/* _a_coss: cos of a float already reduced to |x| <= pi/4 */
#include "_math.h"

float _a_coss(float x) { return (float)_sincosf_k((double)x, 1); }
