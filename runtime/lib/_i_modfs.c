/* _i_modfs: the integral part of a float (toward zero), by the bits */
#include "_math.h"

float _i_modfs(float x) {
  _FBITS b;
  int e;
  b.f = x;
  e = _FEXP(b.u) - 127;
  if (e >= 23) return x;
  if (e < 0) {
    b.u &= 0x80000000UL;
    return b.f;
  }
  b.u &= ~(0x7FFFFFUL >> e);
  return b.f;
}
