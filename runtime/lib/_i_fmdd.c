/* _i_fmdd: fmod's exact reduction on the models with a double-precision
   unit, by the integer fractions (the unit's division cannot give the
   remainder exactly): the body of _mathbits.h, which fmod.c takes on the
   other models. */
#include "_math.h"

#define _MB_FMOD 1
#include "_mathbits.h"

/* the exact remainder x - n y of two finite non-zero doubles */
double _i_fmdd(double x, double y) { return fmod_core(x, y); }
