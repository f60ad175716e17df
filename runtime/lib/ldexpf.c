/* ldexpf: on the models with a unit the member _i_ldes; elsewhere its
   body (_mathbits.h) here, that member being built only for those models.
   Where double is the single format, on the float's bits. */
#include "_math.h"

#ifdef _HAS_FPU
float ldexpf(float x, int n) { _NEAREST(float, _i_ldes(x, n)); }
#else
#define _MB_LDEXPF 1
#include "_mathbits.h"

float ldexpf(float x, int n) { return ldexpf_body(x, n); }
#endif
