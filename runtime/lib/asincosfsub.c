/* asincosfsub: asin or acos of |x| <= 1 in double, through atan of
   x / sqrt(1 - x^2) (the square root from sqrtf and one Newton step). */
#include "_math.h"

double _asincosf_k(double x, int acos) {
  double w = (1.0 - x) * (1.0 + x), s, r;
  s = (double)sqrtf((float)w);
  if (s > 0.0) s = 0.5 * (s + w / s);
  if (acos) {
    if (x == 0.0) return _PIO2_HI;
    r = _atans_k(s / x);
    if (x < 0) r += _PI_HI;
    return r;
  }
  if (s == 0.0) return x < 0 ? -_PIO2_HI : _PIO2_HI;
  return _atans_k(x / s);
}
