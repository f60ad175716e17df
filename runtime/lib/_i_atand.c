/* _i_atand: atan; above 1 through pi/2 - atan(1/x). */
#include "_math.h"

/* Computes the angle of |x| as a pair h + l, summed only at the end, then restores the sign. */
double _i_atand(double x) {
  double ax = x < 0 ? -x : x, h, l, a, ae;
  _DBITS b;
  b.d = x;
  if (x != x) return x;
  /* Below 2^-27 the x^3/3 term is under half an ulp; -0 also leaves here, sign intact. */
  if (_DEXP(b.u) < 1023 - 27) return x;
  if (ax <= 1.0) {
    h = _a_atand(ax, 0.0, 1.0, 0.0, &l);
  } else if (ax > 1.0e19) {
    h = _PIO2_HI;
    l = _PIO2_LO;
  } else {
    h = _a_atand(1.0, 0.0, ax, 0.0, &l);
    _TWO_SUM(_PIO2_HI, -h, a, ae);
    l = ae + _PIO2_LO - l;
    h = a;
  }
  h = h + l;
  return x < 0 ? -h : h;
}
