/* _a_sins: sin of a float already reduced to |x| <= pi/4 */
#include "_math.h"

float _a_sins(float x) { return (float)_sincosf_k((double)x, 0); }
