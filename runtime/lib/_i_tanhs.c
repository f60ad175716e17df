/* _i_tanhs: tanhf in double: below 0.5 E/(E + 2) with E = e^2x - 1 by
   its series, above 1 - 2/(e^2x + 1); +-1 above 10. */
#include "_math.h"

float _i_tanhs(float x) {
  double ax = x < 0 ? -(double)x : (double)x, r, t, E;
  if (x != x || x == 0.0f) return x;
  if (ax > 10.0) return x < 0 ? -1.0f : 1.0f;
  t = 2.0 * ax;
  if (ax < 0.5) {
    E = t * (1.0 + t * (0.5 + t * (0.16666666666666666 + t * (0.041666666666666664 +
        t * (0.008333333333333333 + t * (0.001388888888888889 + t * (0.0001984126984126984 +
        t * (2.48015873015873e-05 + t * (2.7557319223985893e-06 + t * (2.755731922398589e-07 +
        t * (2.505210838544172e-08 + t * 2.08767569878681e-09)))))))))));
    r = E / (E + 2.0);
  } else {
    r = 1.0 - 2.0 / (_exps_k(t) + 1.0);
  }
  return (float)(x < 0 ? -r : r);
}
