/* ldexp: x * 2^n. */
#include "_math.h"

#ifdef _HAS_FPD
extern double _i_lded(double x, int n);
#define ldexp_core _i_lded
#else
/* Without _HAS_FPD, this makes _mathbits.h supply ldexp_core inside this file. */
#define _MB_LDEXP 1
#include "_mathbits.h"
#endif

double ldexp(double x, int n) { _NEAREST(double, ldexp_core(x, n)); }
