/* frexpf: a fraction in [0.5, 1) and a power of two, by the bits */
#include "_math.h"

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
