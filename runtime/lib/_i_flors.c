/* _i_flors: floorf by the bits */
#include "_math.h"

/* Clears the fraction bits below the binary point, rounding toward minus infinity. */
float _i_flors(float x) {
  _FBITS b;
  int e;
  unsigned long mask;
  b.f = x;
  e = _FEXP(b.u) - 127;
  if (e >= 23) return x;
  if (e < 0) {
    if ((b.u & 0x7FFFFFFFUL) == 0) return x;
    return (b.u & 0x80000000UL) ? -1.0f : 0.0f;
  }
  mask = 0x7FFFFFUL >> e;
  if ((b.u & mask) == 0) return x;
  /* The carry may run into the exponent: -3.5 becomes -4. */
  if (b.u & 0x80000000UL) b.u += mask + 1;
  b.u &= ~mask;
  return b.f;
}
