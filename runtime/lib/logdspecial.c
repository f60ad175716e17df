/* logdspecial: the arguments of log and log10 that need no computation:
   NaN, infinity, zero (ERANGE, -HUGE_VAL) and negative values (EDOM, NaN).
   *done is 1 when the returned value is the result. */
#include "_math.h"

double _logdspecial(double x, int *done) {
  *done = 1;
  if (x != x) return x;
  if (x == 0.0) {
    errno = ERANGE;
    return -HUGE_VAL;
  }
  if (x < 0.0) {
    errno = EDOM;
    return _NAND;
  }
  if (x == HUGE_VAL) return x;
  *done = 0;
  return x;
}
