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
  b.f = x;
  if (_FEXP(b.u) == 0) return x; /* a subnormal is its own fraction */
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
  if (_FEXP(b.u) == 0) { /* subnormal: normalized by its bits (a unit that
                             takes subnormals as zero cannot scale it) */
    unsigned long m = b.u & 0x7FFFFFUL;
    k = 1;
    while (!(m & 0x800000UL)) {
      m <<= 1;
      k--;
    }
    *e = k - 126;
    b.u = (b.u & 0x80000000UL) | (126UL << 23) | (m & 0x7FFFFFUL);
    return b.f;
  }
  *e = _FEXP(b.u) - 126 + k;
  b.u = (b.u & 0x807FFFFFUL) | (126UL << 23);
  return b.f;
}
#endif
