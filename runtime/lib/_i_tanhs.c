/* _i_tanhs: tanhf in double: below 0.5 E/(E + 2) with E = e^2x - 1 by
   its series, above 1 - 2/(e^2x + 1); +-1 above 10. */
#include "_math.h"

float _i_tanhs(float x) {
  double ax = x < 0 ? -(double)x : (double)x, r, t, E;
  if (x != x || x == 0.0f) return x;
  if (ax > 10.0) return x < 0 ? -1.0f : 1.0f;
#if _DBL_FLOAT
  (void)t;
  (void)E;
  if (ax < 0.000244140625f) {
    r = ax - ax * ax * ax * 0.33333334326744080f;
  } else {
    float lo, v, vl, s, se, eh, el, dh, dl, q, p, pe;
    int k;
    v = _ff_exp((float)(2.0f * ax), 0.0f, &lo, &k);
    if (ax < 0.55000001192092896f) {
      /* E = e^2x - 1 in float-float, then E / (E + 2) with a correction */
      vl = (float)(1L << k);
      v *= vl;
      vl *= lo;
      s = v - 1.0f;
      se = (v - (s + 1.0f)) + vl; /* v in [1, 4): s is exact */
      eh = s + se;
      el = se - (eh - s);
      dh = eh + 2.0f;
      s = dh - eh;
      dl = ((eh - (dh - s)) + (2.0f - s)) + el;
      q = eh / dh;
      p = _ff_prod(q, dh, &pe);
      r = q + ((((eh - p) - pe) + el) - q * dl) / dh;
    } else {
      r = 1.0f - 2.0f / (_ff_scale(v, lo, k) + 1.0f);
    }
  }
#else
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
#endif
  return (float)(x < 0 ? -r : r);
}
