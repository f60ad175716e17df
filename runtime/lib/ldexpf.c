/* ldexpf: on the models with a unit the member _i_ldes; elsewhere its
   code here (that member is built only for those models).  Where double
   is the single format, on the float's bits (as _i_ldes.c has it). */
#include "_math.h"

#ifdef _HAS_FPU
float ldexpf(float x, int n) { _NEAREST(float, _i_ldes(x, n)); }
#elif defined(_FLT) || defined(_FPS)
/* x * 2^n on the bits of x, rounded to nearest even once (where double is
   the single format there is no wider format to scale in) */
static float ldexpf_bits(float x, int n) {
  _FBITS b;
  unsigned long m, sign;
  int e;
  b.f = x;
  sign = b.u & 0x80000000UL;
  e = _FEXP(b.u);
  m = b.u & 0x7FFFFFUL;
  if (e == 0xFF || (e == 0 && m == 0)) return x;
  if (e == 0) { /* a subnormal: normalize */
    e = 1;
    while (!(m & 0x800000UL)) {
      m <<= 1;
      e--;
    }
  } else {
    m |= 0x800000UL;
  }
  if (n > 300) n = 300;
  if (n < -300) n = -300;
  e += n;
  if (e >= 0xFF) {
    errno = ERANGE;
    b.u = sign | 0x7F800000UL;
    return b.f;
  }
  if (e <= 0) { /* subnormal or zero: 1 - e bits go */
    int s = 1 - e;
    unsigned long q, rest, half;
    if (s > 25) {
      q = 0;
    } else {
      q = m >> s;
      rest = m & ((1UL << s) - 1);
      half = 1UL << (s - 1);
      if (rest > half || (rest == half && (q & 1))) q++;
    }
    if (q == 0) errno = ERANGE;
    b.u = sign | q; /* (a carry into bit 23 is the smallest normal) */
    return b.f;
  }
  b.u = sign | ((unsigned long)e << 23) | (m & 0x7FFFFFUL);
  return b.f;
}

float ldexpf(float x, int n) { return ldexpf_bits(x, n); }
#else
static float ldexpf_core(float x, int n) {
  _DBITS p;
  double v = (double)x;
  int c = _fflb_class(x);
  if (c != 1) return x;
  if (n > 300) n = 300;
  if (n < -300) n = -300;
  p.u = (unsigned long long)(n + 1023) << 52;
  return _fflb_round(v * p.d);
}

float ldexpf(float x, int n) { return ldexpf_core(x, n); }
#endif
