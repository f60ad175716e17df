/* _a_cosd: cos of a reduced argument hi + lo, |hi| <= pi/4, as hi + *rlo:
   1 - x^2/2 with x^2 exact and the difference kept exactly, plus
   x^4 C(x^2), C the Taylor series to x^20, less lo sin(x). */
#include "_math.h"

double _a_cosd(double hi, double lo, double *rlo) {
  double zh, ze, hz, w, corr, c, t, r, z;
  zh = _two_prod(hi, hi, &ze);
  z = zh;
  hz = 0.5 * zh;
  w = 1.0 - hz;
  corr = (1.0 - w) - hz;
  c = 0.041666666666666664 +
      z * (-0.001388888888888889 +
      z * (2.48015873015873e-05 +
      z * (-2.755731922398589e-07 +
      z * (2.08767569878681e-09 +
      z * (-1.1470745597729725e-11 +
      z * (4.779477332387385e-14 +
      z * (-1.5619206968586225e-16 +
      z * 4.110317623312165e-19)))))));
  t = corr - 0.5 * ze - hi * lo + z * z * c;
  _FAST_SUM(w, t, r, *rlo);
  return r;
}
