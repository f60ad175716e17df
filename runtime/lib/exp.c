/* exp: e^x; ERANGE and HUGE_VAL above the largest double, ERANGE and zero
   below the smallest subnormal. */
#include "_math.h"

static double exp_body(double x) {
  double r, lo;
  int sc;
  _DBITS b;
  b.d = x;
  if (_DEXP(b.u) == 0x7FF) {
    if (b.u & _DMANT) return x;
    return (b.u & _DSIGN) ? 0.0 : x;
  }
  if (x > 710.0) {
    errno = ERANGE;
    return HUGE_VAL;
  }
  if (x < -746.0) {
    errno = ERANGE;
    return 0.0;
  }
  if (_DEXP(b.u) < 1023 - 54) return 1.0 + x;
  r = _in_expd(x, 0.0, &lo, &sc);
  r = _scaled(r, lo, sc);
  b.d = r;
  if (_DEXP(b.u) == 0x7FF || r == 0.0) errno = ERANGE;
  return r;
}

double exp(double x) { _NEAREST(double, exp_body(x)); }
