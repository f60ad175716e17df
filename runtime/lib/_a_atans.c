/* _a_atans: atan of a float by the double kernel */
#include "_math.h"

float _a_atans(float x) { return (float)_atans_k((double)x); }
