/* _i_atn2d: atan2(y, x) in (-pi, pi]; zeros and infinities as IEEE 754
   gives them; (0, 0) gives a zero or pi with the signs, no error; ERANGE
   when the result underflows to zero. */
#include "_math.h"

double _i_atn2d(double y, double x) {
  _DBITS by, bx;
  double ay, ax, h, l, a, ae;
  int ys, xs, ey, ex;
  if (x != x) return x;
  if (y != y) return y;
  by.d = y;
  bx.d = x;
  ys = (by.u & _DSIGN) != 0;
  xs = (bx.u & _DSIGN) != 0;
  ay = ys ? -y : y;
  ax = xs ? -x : x;
  if (ay == 0.0) {
    h = xs ? _PI_HI : 0.0;
    return ys ? -h : h;
  }
  if (ax == 0.0) return ys ? -_PIO2_HI : _PIO2_HI;
  if (ay == HUGE_VAL) {
    if (ax == HUGE_VAL) h = xs ? 2.356194490192345 : 0.7853981633974483;
    else h = _PIO2_HI;
    return ys ? -h : h;
  }
  if (ax == HUGE_VAL) {
    h = xs ? _PI_HI : 0.0;
    return ys ? -h : h;
  }
  ey = _DEXP(by.u);
  ex = _DEXP(bx.u);
  if (ey - ex > 62) {
    h = _PIO2_HI;
    l = _PIO2_LO;
  } else if (ex - ey > 62) {
    if (!xs) {
      /* atan(y/x) is y/x there; ERANGE when nothing is left */
      h = ay / ax;
      if (h == 0.0) errno = ERANGE;
      return ys ? -h : h;
    }
    h = 0.0;
    l = 0.0;
  } else {
    int big = ex > ey ? ex : ey;
    if (big > 1023 + 500) {
      ay *= 2.4099198651028841e-181; /* 2^-600 */
      ax *= 2.4099198651028841e-181;
    } else if (big < 1023 - 500) {
      ay *= 4.149515568880993e+180; /* 2^600 */
      ax *= 4.149515568880993e+180;
    }
    if (ay <= ax) {
      h = _a_atand(ay, 0.0, ax, 0.0, &l);
    } else {
      h = _a_atand(ax, 0.0, ay, 0.0, &l);
      _TWO_SUM(_PIO2_HI, -h, a, ae);
      l = ae + _PIO2_LO - l;
      h = a;
    }
  }
  if (xs) {
    _TWO_SUM(_PI_HI, -h, a, ae);
    l = ae + _PI_LO - l;
    h = a;
  }
  h = h + l;
  return ys ? -h : h;
}
