/* tanhf */
#include "_math.h"

/* Calls _i_tanhs within _NEAREST, whose first argument matches the return type. */
float tanhf(float x) { _NEAREST(float, _i_tanhs(x)); }
