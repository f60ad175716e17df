/* _in_logs: logf */
#include "_math.h"

/* Settles special arguments first, then rounds a more precise logarithm to float. */
float _in_logs(float x) {
  int done;
  double r = _logfspecial(x, &done);
  if (done) return (float)r;
#if _DBL_FLOAT
  {
    float lo, r = _ff_log(x, &lo, 0);
    return r + lo;
  }
#else
  return (float)_logs_k((double)x);
#endif
}
