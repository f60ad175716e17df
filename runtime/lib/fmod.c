/* fmod: the exact remainder with the sign of x; EDOM and NaN for a zero y
   or an infinite x; x itself for an infinite y. */
#include "_math.h"

#ifdef _HAS_FPD
extern double _i_fmdd(double x, double y);
#define fmod_core _i_fmdd
#else
#define _MB_FMOD 1
#include "_mathbits.h"
#endif

double fmod(double x, double y) {
  _DBITS bx, by;
  if (x != x) return x;
  if (y != y) return y;
  bx.d = x;
  by.d = y;
  if (_DEXP(bx.u) == 0x7FF || y == 0.0) {
    errno = EDOM;
    return _NAND;
  }
  if (_DEXP(by.u) == 0x7FF || x == 0.0) return x;
  return fmod_core(x, y);
}
