/* _i_sinhd: sinh; below 1 by its Taylor series to x^19, above by
   (e^x - e^-x)/2 with e^x in double-double, above 40 by e^x/2 scaled once;
   ERANGE and HUGE_VAL on overflow. */
#include "_math.h"

/* e^|x| as eh + el, |x| <= 45 */
static double expdd(double ax, double *el) {
  double r, lo;
  int sc;
  _DBITS b;
  r = _in_expd(ax, 0.0, &lo, &sc);
  b.u = (unsigned long long)(sc + 1023) << 52;
  *el = lo * b.d;
  return r * b.d;
}

double _i_sinhd(double x) {
  double ax = x < 0 ? -x : x, r, z, eh, el, inv, a, ae;
  _DBITS b;
  b.d = x;
  if (_DEXP(b.u) == 0x7FF) return x;
  if (_DEXP(b.u) < 1023 - 27) return x;
  if (ax < 1.0) {
    z = x * x;
    r = x + x * z * (0.16666666666666666 +
        z * (0.008333333333333333 +
        z * (0.0001984126984126984 +
        z * (2.7557319223985893e-06 +
        z * (2.505210838544172e-08 +
        z * (1.6059043836821613e-10 +
        z * (7.647163731819816e-13 +
        z * (2.8114572543455206e-15 +
        z * 8.22063524662433e-18))))))));
    return r;
  }
  if (ax > 711.0) {
    errno = ERANGE;
    return x < 0 ? -HUGE_VAL : HUGE_VAL;
  }
  if (ax > 40.0) {
    int sc;
    r = _in_expd(ax, 0.0, &el, &sc);
    r = _scaled(r, el, sc - 1);
    b.d = r;
    if (_DEXP(b.u) == 0x7FF) errno = ERANGE;
    return x < 0 ? -r : r;
  }
  eh = expdd(ax, &el);
  inv = 1.0 / eh;
  _TWO_SUM(eh, -inv, a, ae);
  r = (a + (ae + el)) * 0.5;
  return x < 0 ? -r : r;
}
