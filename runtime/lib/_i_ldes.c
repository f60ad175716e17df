/* _i_ldes: ldexpf on the models with a unit: x * 2^n in double (exact)
   rounded once to float, on the float's bits where double is the single
   format (_mathbits.h, whose body ldexpf.c takes on the other models);
   ERANGE on overflow and on a zero result. */
#include "_math.h"
#define _MB_LDEXPF 1
#include "_mathbits.h"

float _i_ldes(float x, int n) { return ldexpf_body(x, n); }
