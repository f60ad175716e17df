/* frexpf: a fraction in [0.5, 1) and a power of two, by the bits */
#include "_math.h"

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
