/* _a_sind: sin of a reduced argument hi + lo, |hi| <= pi/4, as hi + *rlo:
   x + x^3 S(x^2), S the Taylor series to x^19 (the next term is below
   2^-66 of the result), plus lo cos(x). */
#include "_math.h"

double _a_sind(double hi, double lo, double *rlo) {
  double z = hi * hi, s, t, r;
  s = -0.16666666666666666 +
      z * (0.008333333333333333 +
      z * (-0.0001984126984126984 +
      z * (2.7557319223985893e-06 +
      z * (-2.505210838544172e-08 +
      z * (1.6059043836821613e-10 +
      z * (-7.647163731819816e-13 +
      z * (2.8114572543455206e-15 +
      z * -8.22063524662433e-18)))))));
  t = hi * z * s + lo * (1.0 - 0.5 * z);
  _FAST_SUM(hi, t, r, *rlo);
  return r;
}
