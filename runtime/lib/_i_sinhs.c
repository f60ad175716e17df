/* _i_sinhs: sinhf in double: below 1 the Taylor series, above
   (e^x - e^-x)/2; ERANGE and infinity on overflow. */
#include "_math.h"

float _i_sinhs(float x) {
  double ax = x < 0 ? -(double)x : (double)x, z, r, e;
  int c = _fflb_class(x);
  _FBITS b;
  if (c != 1) return x;
  /* below 2^-12 sinh x is x (x^3/6 stays below half an ulp), also where
     the unit would take a subnormal x as zero */
  b.f = x;
  if ((b.u & 0x7FFFFFFFUL) < 0x39800000UL) return x;
  if (ax < 1.0) {
    z = ax * ax;
    r = ax + ax * z * (0.16666666666666666 + z * (0.008333333333333333 + z * (0.0001984126984126984 +
        z * (2.7557319223985893e-06 + z * (2.505210838544172e-08 + z * 1.6059043836821613e-10)))));
  } else if (ax > 100.0) {
    errno = ERANGE;
    return x < 0 ? -_INFF : _INFF;
  } else {
#if _DBL_FLOAT
    float f = _ff_hyp((float)ax, -1);
    (void)e;
    return x < 0 ? -f : f;
#else
    e = _exps_k(ax);
    r = 0.5 * (e - 1.0 / e);
#endif
  }
  {
    float f = _fflb_round(r);
    return x < 0 ? -f : f;
  }
}
