/* _in_expd: exp of hi + lo as (r + *rlo) * 2^*scale, r in [0.98, 2.1]:
   x = (32 m + j) ln2/32 + t, |t| <= ln2/64, with n ln2/32 subtracted in
   two parts (the first exact); exp(x) = 2^m 2^(j/32) exp(t), 2^(j/32) from
   a table of double-doubles and exp(t) - 1 = t + t^2 P(t) by Taylor's
   series to t^7 (the rest is below 2^-62 of the result).
   _scaled: hi + lo times a power of two, rounded once (also to a
   subnormal). */
#include "_math.h"

const double _exp2_32[64] = {
    1.0, 0.0,
    1.0218971486541166, 5.109225028973444e-17,
    1.0442737824274138, 8.551889705537965e-17,
    1.0671404006768237, -7.899853966841582e-17,
    1.0905077326652577, -3.046782079812471e-17,
    1.1143867425958924, 1.0410278456845571e-16,
    1.1387886347566916, 8.912812676025408e-17,
    1.1637248587775775, 3.8292048369240935e-17,
    1.189207115002721, 3.982015231465646e-17,
    1.215247359980469, -7.712630692681488e-17,
    1.241857812073484, 4.658027591836937e-17,
    1.2690509571917332, 2.667932131342186e-18,
    1.2968395546510096, 2.5382502794888315e-17,
    1.3252366431597413, -2.8587312100388614e-17,
    1.3542555469368927, 7.70094837980299e-17,
    1.383909881963832, -6.770511658794786e-17,
    1.4142135623730951, -9.667293313452913e-17,
    1.4451808069770467, -3.0237581349939873e-17,
    1.4768261459394993, -3.483994556892796e-17,
    1.5091644275934228, -1.016455327754295e-16,
    1.5422108254079407, 7.949834809697621e-17,
    1.5759808451078865, -1.0136916471278304e-17,
    1.6104903319492543, 2.4707192569797888e-17,
    1.645755478153965, -1.0125679913674773e-16,
    1.681792830507429, 8.199010020581497e-17,
    1.718619298122478, -1.851380418263111e-17,
    1.7562521603732995, 2.960140695448873e-17,
    1.7947090750031072, 1.8227458427912087e-17,
    1.8340080864093424, 3.283107224245627e-17,
    1.8741676341103, -6.122763413004143e-17,
    1.9152065613971474, -1.0619946056195963e-16,
    1.9571441241754002, 8.960767791036668e-17,
};

double _in_expd(double hi, double lo, double *rlo, int *scale) {
  double fn, r1, r2, th, tl, q, pl, a, ae, s, se, l, r, Th, Tl;
  long n;
  int j;
  fn = hi * _INV_LN2_32;
  n = (long)(fn < 0 ? fn - 0.5 : fn + 0.5);
  fn = (double)n;
  j = (int)(n & 31);
  *scale = (int)((n - j) / 32);
  r1 = hi - fn * _LN2_32_1;
  r2 = lo - fn * _LN2_32_2;
  _TWO_SUM(r1, r2, th, tl);
  q = th * th * (0.5 +
      th * (0.16666666666666666 +
      th * (0.041666666666666664 +
      th * (0.008333333333333333 +
      th * (0.001388888888888889 +
      th * 0.0001984126984126984)))));
  pl = tl + q + th * tl;
  Th = _exp2_32[2 * j];
  Tl = _exp2_32[2 * j + 1];
  a = _two_prod(Th, th, &ae);
  _FAST_SUM(Th, a, s, se);
  l = se + ae + Th * pl + Tl + Tl * (th + pl);
  _FAST_SUM(s, l, r, *rlo);
  return r;
}

static double pow2(int k) { /* 2^k, -1022 <= k <= 1023 */
  _DBITS b;
  b.u = (unsigned long long)(k + 1023) << 52;
  return b.d;
}

double _scaled(double hi, double lo, int scale) {
  _DBITS b;
  int e;
  b.d = hi;
  e = _DEXP(b.u) - 1023 + scale;
  if (e > 1023) return hi * pow2(1023) * pow2(scale - 1023 > 1023 ? 1023 : scale - 1023);
  if (e >= -1022) {
    double v = hi + lo;
    if (scale > 1000) return v * pow2(1000) * pow2(scale - 1000);
    if (scale < -1000) return v * pow2(-1000) * pow2(scale + 1000);
    return v * pow2(scale);
  }
  { /* a subnormal result: round the integer of hi's bits once, lo deciding ties */
    unsigned long long m = (b.u & _DMANT) | (1ULL << 52), rem, half, neg = b.u & _DSIGN;
    int sh = -1022 - e; /* bits of m to drop, beyond the 52 of the fraction */
    if (sh > 54) {
      b.u = neg;
      return b.d;
    }
    rem = m & ((1ULL << sh) - 1);
    half = 1ULL << (sh - 1);
    m >>= sh;
    if (neg) lo = -lo;
    if (rem > half || (rem == half && (lo > 0 || (lo == 0 && (m & 1))))) m++;
    b.u = neg | m;
    return b.d;
  }
}
