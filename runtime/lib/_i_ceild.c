/* _i_ceild: ceil by the bits: the fraction bits cleared, one added above
   zero when any was set; a value in (-1, 0) gives -0. */
#include "_math.h"

double _i_ceild(double x) {
  _DBITS b;
  int e;
  unsigned long long mask;
  b.d = x;
  e = _DEXP(b.u) - 1023;
  if (e >= 52) return x;
  if (e < 0) {
    if ((b.u & ~_DSIGN) == 0) return x;
    return (b.u & _DSIGN) ? -0.0 : 1.0;
  }
  mask = _DMANT >> e;
  if ((b.u & mask) == 0) return x;
  if (!(b.u & _DSIGN)) b.u += mask + 1;
  b.u &= ~mask;
  return b.d;
}
