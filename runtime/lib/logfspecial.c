/* logfspecial: the arguments of logf and log10f that need no
   computation: NaN, infinity, zero (ERANGE, -infinity) and negative values
   (EDOM, NaN).  *done is 1 when the returned value is the result. */
#include "_math.h"

double _logfspecial(float x, int *done) {
  _FBITS b;
  b.f = x;
  *done = 1;
  if (x != x) return x;
  /* zero and the sign by the bits: a unit that takes subnormals as zero
     compares a subnormal equal to zero */
  if ((b.u & 0x7FFFFFFFUL) == 0) {
    errno = ERANGE;
    return -(double)_INFF;
  }
  if (b.u & 0x80000000UL) {
    errno = EDOM;
    return _NANF;
  }
  if (x == _INFF) return x;
  *done = 0;
  return x;
}
