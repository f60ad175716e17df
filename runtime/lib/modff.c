/* modff: the integral and fractional parts of a float, both with its
   sign; an infinity has a zero fraction, a NaN gives NaN twice.  On the
   models without a unit also frexpf (its member is built only for those
   with one). */
#include "_math.h"

float modff(float x, float *iptr) {
  int c = _fflb_class(x);
  float f;
  _FBITS b;
  *iptr = _i_modfs(x);
  if (c == 3) return x;
  f = x - *iptr;
  if (c == 2 || f == 0.0f) {
    b.f = x;
    b.u &= 0x80000000UL;
    return b.f;
  }
  return f;
}

#ifndef _HAS_FPU
float frexpf(float x, int *e) {
  _FBITS b;
  int k = 0;
  b.f = x;
  *e = 0;
  if (_fflb_class(x) != 1) return x;
  if (_FEXP(b.u) == 0) { /* subnormal */
    b.f = x * 16777216.0f; /* 2^24 */
    k = -24;
  }
  *e = _FEXP(b.u) - 126 + k;
  b.u = (b.u & 0x807FFFFFUL) | (126UL << 23);
  return b.f;
}
#endif
