/* logfspecial: the arguments of logf and log10f that need no
   computation: NaN, infinity, zero (ERANGE, -infinity) and negative values
   (EDOM, NaN).  *done is 1 when the returned value is the result. */
#include "_math.h"

double _logfspecial(float x, int *done) {
  *done = 1;
  if (x != x) return x;
  if (x == 0.0f) {
    errno = ERANGE;
    return -(double)_INFF;
  }
  if (x < 0.0f) {
    errno = EDOM;
    return _NANF;
  }
  if (x == _INFF) return x;
  *done = 0;
  return x;
}
