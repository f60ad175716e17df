/* _i_coshs: coshf in double, (e^x + e^-x)/2; ERANGE and infinity on
   overflow. */
#include "_math.h"

float _i_coshs(float x) {
  double ax = x < 0 ? -(double)x : (double)x, e;
  int c = _fflb_class(x);
  if (c == 3) return x;
  if (c == 2) return _INFF;
  if (ax > 100.0) {
    errno = ERANGE;
    return _INFF;
  }
#if _DBL_FLOAT
  return _ff_hyp((float)ax, 1);
#else
  e = _exps_k(ax);
#endif
#if !_DBL_FLOAT
  return _fflb_round(0.5 * (e + 1.0 / e));
#endif
}
