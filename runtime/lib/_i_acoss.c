/* _i_acoss: acosf; EDOM and NaN outside [-1, 1] */
#include "_math.h"

float _i_acoss(float x) {
  if (x != x) return x;
  if (x > 1.0f || x < -1.0f) {
    errno = EDOM;
    return _NANF;
  }
  if (x == 1.0f) return 0.0f;
  return (float)_asincosf_k((double)x, 1);
}
