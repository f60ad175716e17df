/* tanhf */
#include "_math.h"

float tanhf(float x) { return _i_tanhs(x); }
