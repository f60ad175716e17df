/* log: the natural logarithm. */
#include "_math.h"

static double log_body(double x) {
  int done;
  double r = _logdspecial(x, &done), lo;
  /* NaN, infinities, zero and negatives end here, so _in_logd gets only positive finite values. */
  if (done) return r;
  return _in_logd(x, &lo);
}

double log(double x) { _NEAREST(double, log_body(x)); }
