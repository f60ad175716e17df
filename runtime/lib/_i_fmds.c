/* _i_fmds: fmodf on the models with a double-precision unit: the exact
   remainder with the sign of x, by the integer fractions; EDOM and NaN for
   a zero y or an infinite x (the body of _mathbits.h, which fmodf.c takes
   on the other models). */
#include "_math.h"
#define _MB_FMODF 1
#include "_mathbits.h"

float _i_fmds(float x, float y) { return fmodf_core(x, y); }
