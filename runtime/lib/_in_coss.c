/* _in_coss: cos of a float, reduced by pi/2 in double-double and
   the kernel evaluated in double. */
#include "_math.h"

float _in_coss(float x) {
  double h, l, r;
  int n, c = _fflb_class(x);
  if (c >= 2) {
    if (c == 2) errno = EDOM;
    return x - x;
  }
  if (c == 0) return 1.0f;
  n = _rem_pio2((double)x, &h, &l);
  r = h + l;
#if DBL_MANT_DIG == 24
  return (float)_sincosf_ks((float)r, n + 1);
#else
  return (float)_sincosf_k(r, n + 1);
#endif
}
