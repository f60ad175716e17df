/* _in_coss: cos of a float, reduced by pi/2 in double-double and
   the kernel evaluated in double (in float-float where double is the
   single format). */
#include "_math.h"

float _in_coss(float x) {
#if !_DBL_FLOAT
  double h, l, r;
#endif
  int n, c = _fflb_class(x);
  if (c >= 2) {
    if (c == 2) errno = EDOM;
    return x - x;
  }
  if (c == 0) return 1.0f;
#if _DBL_FLOAT
  {
    float rh, rl, lo;
    _FBITS b;
    b.f = x;
    if ((b.u & 0x7FFFFFFFUL) < 0x39800000UL) return 1.0f; /* below 2^-12: 1, rounded */
    n = _ff_rem_pio2(x, &rh, &rl);
    rh = _ff_sincos(rh, rl, n + 1, &lo);
    return rh + lo;
  }
#else
  n = _rem_pio2((double)x, &h, &l);
  r = h + l;
  return (float)_sincosf_k(r, n + 1);
#endif
}
