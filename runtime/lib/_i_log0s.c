/* _i_log0s: log10f, log in double times 1/ln10 */
#include "_math.h"

float _i_log0s(float x) {
  int done;
  double r = _logfspecial(x, &done);
  if (done) return (float)r;
#if _DBL_FLOAT
  {
    float lo, r = _ff_log10(x, &lo);
    return r + lo;
  }
#else
  return (float)(_logs_k((double)x) * 0.4342944819032518);
#endif
}
