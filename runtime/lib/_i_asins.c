/* _i_asins: asinf; EDOM and NaN outside [-1, 1] */
#include "_math.h"

float _i_asins(float x) {
  if (x != x || x == 0.0f) return x;
  if (x > 1.0f || x < -1.0f) {
    errno = EDOM;
    return _NANF;
  }
  return (float)_asincosf_k((double)x, 0);
}
