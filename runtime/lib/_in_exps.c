/* _in_exps: expf, ERANGE and infinity above the largest float, ERANGE and
   zero below the smallest subnormal. */
#include "_math.h"

float _in_exps(float x) {
  int c = _fflb_class(x);
  if (c == 3) return x;
  if (c == 2) return x > 0 ? x : 0.0f;
  if (x > 89.0f) {
    errno = ERANGE;
    return _INFF;
  }
  if (x < -104.0f) {
    errno = ERANGE;
    return 0.0f;
  }
#if _DBL_FLOAT
  {
    float lo, r;
    int k;
    r = _ff_exp(x, 0.0f, &lo, &k);
    return _ff_scale(r, lo, k);
  }
#else
  return _fflb_round(_exps_k((double)x));
#endif
}
