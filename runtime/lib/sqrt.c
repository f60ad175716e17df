/* sqrt: correctly rounded.  On the models with a double-precision unit
   the unit's square root instruction; elsewhere the digit-by-digit square
   root of the 54-bit integer that the fraction gives, rounded by its last
   bit and the remainder.  EDOM and NaN below zero; -0 stays -0. */
#include "_math.h"

#ifdef _HAS_FPD
#define _SQRT_BY_UNIT 1
#endif

static double sqrt_body(double x) {
#ifdef _SQRT_BY_UNIT
  if (x < 0) {
    errno = EDOM;
    return _NAND;
  }
  return _builtin_sqrt(x);
#else
  _DBITS b;
  unsigned long long m, q, r, t;
  int e, i;
  b.d = x;
  if (x != x || x == 0.0) return x;
  if (b.u & _DSIGN) {
    errno = EDOM;
    return _NAND;
  }
  if (_DEXP(b.u) == 0x7FF) return x;
  e = _DEXP(b.u);
  m = b.u & _DMANT;
  if (e == 0) { /* subnormal: normalize */
    e = 1;
    while (!(m & (1ULL << 52))) {
      m <<= 1;
      e--;
    }
  } else {
    m |= 1ULL << 52;
  }
  e -= 1023 + 52; /* x = m * 2^e */
  if (e & 1) {
    m <<= 1;
    e--;
  }
  /* q = floor(sqrt(m * 2^54)), 54 bits: two radicand bits a step */
  q = 0;
  r = 0;
  for (i = 53; i >= 0; i--) {
    int pos = 2 * i - 54; /* the radicand bits at 2i+1 and 2i are m's bits pos+1 and pos */
    unsigned long long two = pos >= 0 ? (m >> pos) & 3 : 0;
    r = (r << 2) | two;
    t = (q << 2) | 1;
    if (r >= t) {
      r -= t;
      q = (q << 1) | 1;
    } else {
      q <<= 1;
    }
  }
  /* the last bit of q rounds (a tie is impossible: r = 0 with it set would
     make the square root of an integer end in a half) */
  t = q & 1;
  q >>= 1;
  if (t) q++;
  e = (e - 54) / 2 + 1; /* sqrt(x) = q * 2^e */
  if (q >> 53) {
    q >>= 1;
    e++;
  }
  b.u = ((unsigned long long)(e + 1023 + 52) << 52) | (q & _DMANT);
  return b.d;
#endif
}

double sqrt(double x) { _NEAREST(double, sqrt_body(x)); }
