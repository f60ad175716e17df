/* ldexp: x * 2^n. */
#include "_math.h"

#ifdef _HAS_FPD
extern double _i_lded(double x, int n);
#define ldexp_core _i_lded
#else

/* x * 2^n by the bits: rounded once to nearest when the result is
   subnormal; ERANGE and HUGE_VAL on overflow, ERANGE on a zero result */
static double ldexp_core(double x, int n) {
  _DBITS b;
  unsigned long long m, sign, rem, half;
  int e, sh;
  b.d = x;
  e = _DEXP(b.u);
  if (e == 0x7FF || x == 0.0) return x;
  sign = b.u & _DSIGN;
  m = b.u & _DMANT;
  if (e == 0) {
    e = 1;
    while (!(m & (1ULL << 52))) {
      m <<= 1;
      e--;
    }
  } else {
    m |= 1ULL << 52;
  }
  if (n > 5000) n = 5000;
  if (n < -5000) n = -5000;
  e += n;
  if (e >= 0x7FF) {
    errno = ERANGE;
    return sign ? -HUGE_VAL : HUGE_VAL;
  }
  if (e >= 1) {
    b.u = sign | ((unsigned long long)e << 52) | (m & _DMANT);
    return b.d;
  }
  sh = 1 - e;
  if (sh > 54) {
    m = 0;
  } else {
    rem = m & ((1ULL << sh) - 1);
    half = 1ULL << (sh - 1);
    m >>= sh;
    if (rem > half || (rem == half && (m & 1))) m++;
  }
  if (m == 0) errno = ERANGE;
  b.u = sign | m; /* a carry into bit 52 makes the smallest normal */
  return b.d;
}
#endif

double ldexp(double x, int n) { _NEAREST(double, ldexp_core(x, n)); }
