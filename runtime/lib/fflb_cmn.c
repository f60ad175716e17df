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

#if _DBL_FLOAT
/* Where double is the single format there is no wider format to evaluate
   in: the kernels of exp, log, pow and the hyperbolic functions work in
   float-float arithmetic (a value hi + lo, |lo| <= ulp(hi)/2, with the
   exact sum of two floats and the exact product by Veltkamp's splitting
   into halves of 12 bits), the leading terms exact and only the small
   tail of each series in plain float, and scale by a power of 2 on the
   bits at the end.  The results are within 0.6 of a unit in the last
   place before the final scaling. */

/* ln2 = L1 + L2 + L3, L1 of 16 bits so that k * L1 is exact for |k| < 256 */
#define FL_LN2_1 0.693145751953125f
#define FL_LN2_2 0.0000014286067653301871f
#define FL_LN2_3 5.4979231481041072e-14f
#define FL_INV_LN2 1.4426950216293335f
#define FL_INV_LN10_1 0.43429449200630188f
#define FL_INV_LN10_2 -1.0103049952192578e-8f
/* 1/3 = H + L */
#define FL_THIRD_H 0.3333333432674408f
#define FL_THIRD_L -9.934107758624577e-9f

/* p + *e = a * b exactly */
float _ff_prod(float a, float b, float *e) {
  float c, ah, al, bh, bl, p;
  c = 4097.0f * a;
  ah = c - (c - a);
  al = a - ah;
  c = 4097.0f * b;
  bh = c - (c - b);
  bl = b - bh;
  p = a * b;
  *e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return p;
}

/* s + *e = a + b exactly */
static float two_sum(float a, float b, float *e) {
  float s = a + b, v = s - a;
  *e = (a - (s - v)) + (b - v);
  return s;
}

/* e^(zh + zl) = (r + *lo) * 2^*scale, r in [0.7, 1.42], |zh| < 110 */
float _ff_exp(float zh, float zl, float *lo, int *scale) {
  float t = zh * FL_INV_LN2, fn, a, ae, p, pe, s, se, rh, rl, qh, qe, tail, h, he, l;
  int n = (int)(t < 0 ? t - 0.5f : t + 0.5f);
  fn = (float)n;
  /* r = z - n ln2, in float-float */
  a = two_sum(zh, -(fn * FL_LN2_1), &ae);
  p = _ff_prod(fn, FL_LN2_2, &pe);
  s = two_sum(a, -p, &se);
  se += ((ae + zl) - pe) - fn * FL_LN2_3;
  rh = s + se;
  rl = se - (rh - s);
  /* e^r = 1 + r + r^2/2 + tail, the square exact */
  qh = _ff_prod(rh, rh, &qe);
  tail = rh * qh * (0.16666667163372040f + rh * (0.041666667908430100f + rh * (0.0083333337679505349f +
         rh * (0.0013888889225199819f +
         rh * (0.00019841270113829524f + rh * (0.000024801587642286905f +
         rh * (0.0000027557318844628754f + rh * 2.7557319981497131e-7f)))))));
  h = two_sum(1.0f, rh, &he);
  s = two_sum(h, 0.5f * qh, &se);
  l = he + se + (rl + (0.5f * qe + rh * rl) + tail);
  h = s + l;
  *lo = l - (h - s);
  *scale = n;
  return h;
}

/* log x = r + *lo for a positive finite x (subnormals on the bits);
   fine: the series' first term exact as well (pow) */
float _ff_log(float x, float *lo, int fine) {
  _FBITS b;
  unsigned long m;
  int k;
  float f, dh, dl, sh, sl, p, pe, z, ze, c, ce, th, tl, e, tail, kf, hi, l, s, se;
  b.f = x;
  k = _FEXP(b.u);
  m = b.u & 0x7FFFFFUL;
  if (k == 0) { /* subnormal: normalize the mantissa */
    k = 1;
    while (!(m & 0x800000UL)) {
      m <<= 1;
      k--;
    }
    m &= 0x7FFFFFUL;
  }
  k -= 127;
  b.u = m | 0x3F800000UL;
  if (b.u > 0x3FB504F3UL) { /* m > sqrt(2) */
    b.u -= 0x800000UL;
    k++;
  }
  f = b.f - 1.0f; /* exact */
  /* s = f / (m + 1) in float-float; log m = 2 atanh s */
  dh = two_sum(b.f, 1.0f, &dl);
  sh = f / dh;
  p = _ff_prod(sh, dh, &pe);
  sl = (((f - p) - pe) - sh * dl) / dh;
  kf = (float)k;
  if (fine) {
    /* for pow, the series' first term 2 s^3/3 in float-float too: in
       plain float its error (one-sided where the unit truncates, as
       kxbf's does) is a few 2^-32 of log m, which pow's y multiplies up to
       a unit in the last place of the result; the rest, below 2^-14, in
       plain float.  (log and log10 need no more than plain float.) */
    z = _ff_prod(sh, sh, &ze);
    c = _ff_prod(z, sh, &ce);
    ce += ze * sh;
    th = _ff_prod(c, FL_THIRD_H, &tl);
    tl += c * FL_THIRD_L + ce * FL_THIRD_H;
    tail = 2.0f * sh * z * z * (0.20000000298023224f + z * (0.14285714924335480f +
           z * (0.11111111193895340f +
           z * (0.090909093618392945f + z * (0.076923079788684845f + z * 0.066666670143604279f)))));
    hi = two_sum(2.0f * sh, 2.0f * th, &e);
    l = 2.0f * sl + (e + (2.0f * tl + tail));
  } else {
    z = sh * sh;
    tail = 2.0f * sh * z * (0.33333334326744080f + z * (0.20000000298023224f + z * (0.14285714924335480f +
           z * (0.11111111193895340f +
           z * (0.090909093618392945f + z * (0.076923079788684845f + z * 0.066666670143604279f))))));
    hi = 2.0f * sh;
    l = 2.0f * sl + tail;
  }
  s = two_sum(kf * FL_LN2_1, hi, &se);
  se += l + (kf * FL_LN2_2 + kf * FL_LN2_3);
  hi = s + se;
  *lo = se - (hi - s);
  return hi;
}

/* log10 x = r + *lo */
float _ff_log10(float x, float *lo) {
  float l, h = _ff_log(x, &l, 0), e, p = _ff_prod(h, FL_INV_LN10_1, &e), r;
  e += h * FL_INV_LN10_2 + l * FL_INV_LN10_1;
  r = p + e;
  *lo = e - (r - p);
  return r;
}

/* (hi + lo) * 2^k rounded once on the bits: ERANGE with infinity on
   overflow and with zero when nothing is left; hi in [0.5, 2) */
float _ff_scale(float hi, float lo, int k) {
  _FBITS b;
  int e;
  unsigned long m, half, rest;
  b.f = hi + lo;
  e = _FEXP(b.u) + k;
  if (e >= 0xFF) {
    errno = ERANGE;
    return _INFF;
  }
  if (e > 0) {
    b.u = (b.u & 0x807FFFFFUL) | ((unsigned long)e << 23);
    return b.f;
  }
  /* subnormal: shift the 24 bits right by 1 - e, to nearest, ties to even
     (a tie of the float sum is broken by the sign of what it lost) */
  if (e < -24) {
    errno = ERANGE;
    return 0.0f;
  }
  m = (b.u & 0x7FFFFFUL) | 0x800000UL;
  half = 1UL << (-e);
  rest = m & ((half << 1) - 1);
  m >>= 1 - e;
  if (rest > half || (rest == half && (lo - (b.f - hi) < 0 ? 0 : (lo - (b.f - hi) > 0 ? 1 : (m & 1))))) m++;
  if (m == 0) errno = ERANGE;
  b.u = (b.u & 0x80000000UL) | m;
  return b.f;
}

/* atan((yh + yl) / (xh + xl)) = r + *lo for y >= 0, x > 0 (pi - that when
   back is set): above 1 through pi/2 - atan(x/y), above tan(pi/8) through
   pi/4 + atan((y - x)/(y + x)); the quotient in float-float, the series
   of atan to z^25 on |z| <= tan(pi/8), its first term exact */
float _ff_atan(float yh, float yl, float xh, float xl, int back, float *lo) {
  float t, uh, ul, vh, vl, e, zh, zl, p, pe, z2, tail, h, l, oh = 0.0f, ol = 0.0f;
  int inv = 0;
  t = yh > xh ? yh : xh;
  if (t > 1.15292150e18f || t < 8.67361738e-19f) { /* scale both by 2^-64 or 2^64 */
    _FBITS b;
    b.u = t > 1.0f ? 0x1F800000UL : 0x5F800000UL;
    yh *= b.f;
    yl *= b.f;
    xh *= b.f;
    xl *= b.f;
  }
  if (yh > xh) {
    t = yh;
    yh = xh;
    xh = t;
    t = yl;
    yl = xl;
    xl = t;
    inv = 1;
  }
  if (yh > 0.41421356f * xh) {
    uh = two_sum(yh, -xh, &e);
    ul = e + (yl - xl);
    vh = two_sum(yh, xh, &e);
    vl = e + (yl + xl);
    oh = FL_PIO4_H;
    ol = FL_PIO4_L;
  } else {
    uh = yh;
    ul = yl;
    vh = xh;
    vl = xl;
  }
  zh = uh / vh;
  p = _ff_prod(zh, vh, &pe);
  zl = ((((uh - p) - pe) + ul) - zh * vl) / vh;
  z2 = zh * zh;
  tail = -zh * z2 * (0.33333334326744080f - z2 * (0.20000000298023224f - z2 * (0.14285714924335480f -
         z2 * (0.11111111193895340f - z2 * (0.090909093618392945f - z2 * (0.076923079788684845f -
         z2 * (0.066666670143604279f - z2 * (0.058823529630899430f - z2 * (0.052631579339504242f -
         z2 * (0.047619048506021500f - z2 * (0.043478261679410935f - z2 * 0.039999999105930329f)))))))))));
  /* atan(zh + zl) = zh + zl / (1 + zh^2) + tail */
  l = zl / (1.0f + z2) + tail;
  h = two_sum(oh, zh, &e);
  l += e + ol;
  if (inv) { /* pi/2 - (h + l) */
    t = two_sum(FL_PIO2_H, -h, &e);
    l = (e - l) + FL_PIO2_L;
    h = t;
  }
  if (back) { /* pi - (h + l) */
    t = two_sum(FL_PI_H, -h, &e);
    l = (e - l) + FL_PI_L;
    h = t;
  }
  t = h + l;
  *lo = l - (t - h);
  return t;
}

/* cosh (sign 1) or sinh (sign -1, ax >= 1) of ax >= 0:
   e^ax = (r + lo) 2^k, the result (r + lo + sign 2^-2k / r) 2^(k-1) */
float _ff_hyp(float ax, int sign) {
  float lo, r, t = 0.0f, h;
  int k;
  _FBITS p;
  r = _ff_exp(ax, 0.0f, &lo, &k);
  if (k <= 20) {
    p.u = (unsigned long)(127 - 2 * k) << 23;
    t = (1.0f / r) * p.f;
    if (sign < 0) t = -t;
  }
  t += lo;
  h = r + t;
  return _ff_scale(h, t - (h - r), k - 1);
}
#endif
