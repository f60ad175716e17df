/* _i_log0d: log10, the double-double logarithm times 1/ln10 in
   double-double, rounded once (exact powers of ten give exact results). */
#include "_math.h"

double _i_log0d(double x) {
  int done;
  double r = _logdspecial(x, &done), lo, p, pe;
  if (done) return r;
  r = _in_logd(x, &lo);
  p = _two_prod(r, _INV_LN10_HI, &pe);
  return p + (pe + r * _INV_LN10_LO + lo * _INV_LN10_HI);
}
