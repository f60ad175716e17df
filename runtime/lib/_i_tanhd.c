/* _i_tanhd: tanh; below 0.55 by E/(E + 2), E = e^2x - 1 from the
   double-double exponential (the quotient of double-doubles), above by 1 - 2/(e^2x + 1); +-1 above 22. */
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

double _i_tanhd(double x) {
  double ax = x < 0 ? -x : x, r, eh, el, a, ae, E;
  _DBITS b;
  b.d = x;
  if (x != x) return x;
  if (_DEXP(b.u) < 1023 - 27) return x;
  if (ax > 22.0) return x < 0 ? -1.0 : 1.0;
  eh = expdd(2.0 * ax, &el);
  if (ax < 0.55) { /* E and E + 2 in double-double, their quotient rounded once */
    double Eh, El, dh, dl, q, p, pe;
    _TWO_SUM(eh, -1.0, a, ae);
    _FAST_SUM(a, ae + el, Eh, El);
    _TWO_SUM(Eh, 2.0, dh, dl);
    dl += El;
    q = Eh / dh;
    p = _two_prod(q, dh, &pe);
    r = q + (((Eh - p) - pe) + El - q * dl) / dh;
    (void)E;
  } else {
    r = 1.0 - 2.0 / (eh + 1.0 + el);
  }
  return x < 0 ? -r : r;
}
