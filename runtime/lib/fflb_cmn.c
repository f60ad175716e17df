/* fflb_cmn: the kernels of the float functions, in double: exp, log and
   atan by Taylor series on reduced arguments (the terms left out are below
   2^-56 of the result, far below a float's last bit), and the class of a
   float. */
#include "_math.h"

int _fflb_class(float x) {
  _FBITS b;
  int e;
  b.f = x;
  e = _FEXP(b.u);
  if (e == 0xFF) return (b.u & 0x7FFFFFUL) ? 3 : 2;
  if (e == 0 && (b.u & 0x7FFFFFUL) == 0) return 0;
  return 1;
}

static double pow2(int k) { /* 2^k for -1022 <= k <= 1023 */
  _DBITS b;
  b.u = (unsigned long long)(k + 1023) << 52;
  return b.d;
}

/* e^x for |x| < 750: x = n ln2 + r, |r| <= ln2/2, e^r to r^14 */
double _exps_k(double x) {
  double fn = x * 1.4426950408889634, r, p;
  long n = (long)(fn < 0 ? fn - 0.5 : fn + 0.5);
  fn = (double)n;
  r = (x - fn * _LN2_K1) - fn * _LN2_K2;
  p = 1.0 + r * (1.0 + r * (0.5 + r * (0.16666666666666666 +
      r * (0.041666666666666664 + r * (0.008333333333333333 + r * (0.001388888888888889 +
      r * (0.0001984126984126984 + r * (2.48015873015873e-05 + r * (2.7557319223985893e-06 +
      r * (2.755731922398589e-07 + r * (2.505210838544172e-08 + r * (2.08767569878681e-09 +
      r * (1.6059043836821613e-10 + r * 1.1470745597729725e-11)))))))))))));
  if (n > 1000) return p * pow2(1000) * pow2((int)n - 1000);
  if (n < -1000) return p * pow2(-1000) * pow2((int)n + 1000);
  return p * pow2((int)n);
}

/* log of a positive finite x: x = 2^k m, m in [sqrt(1/2), sqrt(2)),
   log m = 2 atanh(s), s = (m - 1)/(m + 1), the series to s^23 */
double _logs_k(double x) {
  _DBITS b;
  int k = 0;
  double m, s, z, p;
  b.d = x;
  if (_DEXP(b.u) == 0) {
    b.d = x * 1.8014398509481984e16; /* 2^54 */
    k = -54;
  }
  k += _DEXP(b.u) - 1023;
  b.u = (b.u & _DMANT) | (1023ULL << 52);
  if (b.u > 0x3FF6A09E667F3BCCULL) { /* m > sqrt(2) */
    b.u -= 1ULL << 52;
    k++;
  }
  m = b.d;
  s = (m - 1.0) / (m + 1.0);
  z = s * s;
  p = z * (0.3333333333333333 + z * (0.2 + z * (0.14285714285714285 +
      z * (0.1111111111111111 + z * (0.09090909090909091 + z * (0.07692307692307693 +
      z * (0.06666666666666667 + z * (0.058823529411764705 + z * (0.05263157894736842 +
      z * (0.047619047619047616 + z * 0.043478260869565216))))))))));
  return (double)k * _LN2_HI + (2.0 * s + 2.0 * s * p + (double)k * _LN2_LO);
}

/* atan: above 1 through pi/2 - atan(1/x), above tan(pi/8) through
   pi/4 + atan((x-1)/(x+1)); the series to t^45 on |t| <= tan(pi/8) */
double _atans_k(double x) {
  double ax = x < 0 ? -x : x, t, z, p, base = 0.0, r;
  int inv = 0;
  if (ax > 1.0) {
    ax = 1.0 / ax;
    inv = 1;
  }
  if (ax > 0.41421356237309503) {
    t = (ax - 1.0) / (ax + 1.0);
    base = 0.7853981633974483;
  } else {
    t = ax;
  }
  z = t * t;
  {
    int k;
    p = 0.0;
    for (k = 45; k >= 3; k -= 2) p = z * ((((k - 1) / 2) & 1 ? -1.0 : 1.0) / (double)k + p);
  }
  r = base + (t + t * p);
  if (inv) r = _PIO2_HI - r;
  return x < 0 ? -r : r;
}
