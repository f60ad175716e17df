/* _i_coshd: cosh, (e^x + e^-x)/2 with e^x in double-double, above 40 by
   e^x/2 scaled once; ERANGE and HUGE_VAL on overflow. */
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

double _i_coshd(double x) {
  double ax = x < 0 ? -x : x, r, eh, el, inv, a, ae;
  _DBITS b;
  b.d = x;
  if (_DEXP(b.u) == 0x7FF) return x != x ? x : HUGE_VAL;
  if (_DEXP(b.u) < 1023 - 27) return 1.0;
  if (ax > 711.0) {
    errno = ERANGE;
    return HUGE_VAL;
  }
  if (ax > 40.0) {
    int sc;
    r = _in_expd(ax, 0.0, &el, &sc);
    r = _scaled(r, el, sc - 1);
    b.d = r;
    if (_DEXP(b.u) == 0x7FF) errno = ERANGE;
    return r;
  }
  eh = expdd(ax, &el);
  inv = 1.0 / eh;
  _TWO_SUM(eh, inv, a, ae);
  return (a + (ae + el)) * 0.5;
}
