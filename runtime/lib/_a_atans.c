/* _a_atans: atan of a float by the double kernel */
#include "_math.h"

float _a_atans(float x) {
#if _DBL_FLOAT
  float ax = x < 0 ? -x : x, lo, r;
  _FBITS b;
  b.f = x;
  if ((b.u & 0x7FFFFFFFUL) < 0x39800000UL) return x; /* below 2^-12: x, rounded */
  if ((b.u & 0x7FFFFFFFUL) == 0x7F800000UL) return x < 0 ? -FL_PIO2_H : FL_PIO2_H;
  r = _ff_atan(ax, 0.0f, 1.0f, 0.0f, 0, &lo);
  r += lo;
  return x < 0 ? -r : r;
#else
  return (float)_atans_k((double)x);
#endif
}
