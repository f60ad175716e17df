/* fflb_round: a double result to float, ERANGE when it overflows to an
   infinity or underflows to zero. */
#include "_math.h"

float _fflb_round(double v) {
  float f = (float)v;
  _FBITS b;
  b.f = f;
  if (_FEXP(b.u) == 0xFF && v == v && v < 1.0e300 && v > -1.0e300) errno = ERANGE;
  /* zero on the bits: a unit that takes a subnormal operand as zero would
     call a subnormal result zero too */
  if ((b.u & 0x7FFFFFFFUL) == 0 && v != 0.0) errno = ERANGE;
  return f;
}
