/* _i_asind: asin, through atan of x / sqrt(1 - x^2) with the square root
   and the quotient in double-double; EDOM and NaN outside [-1, 1]. */
#include "_math.h"

double _i_asind(double x) {
  double ax = x < 0 ? -x : x, ah, al, bh, bl, wh, wl, p, pe, s, sl, h, l, a, ae;
  _DBITS b;
  b.d = x;
  if (x != x) return x;
  if (ax > 1.0) {
    errno = EDOM;
    return _NAND;
  }
  if (_DEXP(b.u) < 1023 - 27) return x;
  _TWO_SUM(1.0, -ax, ah, al);
  _TWO_SUM(1.0, ax, bh, bl);
  p = _two_prod(ah, bh, &pe);
  _FAST_SUM(p, pe + ah * bl + al * bh, wh, wl);
  if (wh == 0.0) {
    s = 0.0;
    sl = 0.0;
  } else {
    s = sqrt(wh);
    p = _two_prod(s, s, &pe);
    sl = (((wh - p) - pe) + wl) / (2.0 * s);
  }
  if (ax <= s) {
    h = _a_atand(ax, 0.0, s, sl, &l);
  } else {
    h = _a_atand(s, sl, ax, 0.0, &l);
    _TWO_SUM(_PIO2_HI, -h, a, ae);
    l = ae + _PIO2_LO - l;
    h = a;
  }
  h = h + l;
  return x < 0 ? -h : h;
}
