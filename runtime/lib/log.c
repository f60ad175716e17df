/* log: the natural logarithm. */
#include "_math.h"

double log(double x) {
  int done;
  double r = _logdspecial(x, &done), lo;
  if (done) return r;
  return _in_logd(x, &lo);
}
