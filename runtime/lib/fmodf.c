/* fmodf: on the models with a double-precision unit the member _i_fmds;
   elsewhere its body (_mathbits.h) here, on the bits (that member is built
   only for the models with a unit, and kxbf and kxdf take the body rather
   than their unit's compares). */
#include "_math.h"

#if defined(_HAS_FPU) && !defined(_KXBF) && !defined(_KXDF)
float fmodf(float x, float y) { _NEAREST(float, _i_fmds(x, y)); }
#else
#define _MB_FMODF 1
#include "_mathbits.h"

float fmodf(float x, float y) { return fmodf_core(x, y); }
#endif
