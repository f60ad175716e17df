/* sqrtf: correctly rounded, by the digit-by-digit square root of the
   integer fraction (the unit's instruction on kxe, kxg and kxmfpu); EDOM and NaN below zero. */
#include "_math.h"

#if defined(_KXE) || defined(_KXG) || defined(_KXMFPU)
#define _SQRTF_BY_UNIT 1 /* (the units of kxbf and kxdf have no square root) */
#endif

static float sqrtf_body(float x) {
  if (x < 0.0f) {
    errno = EDOM;
    return _NANF;
  }
#ifdef _SQRTF_BY_UNIT
  return _builtin_sqrtf(x);
#else
  {
    _FBITS b;
    unsigned long long m, q, r, t;
    int e, i;
    b.f = x;
    /* zeros, NaNs and infinity by their bits: a unit that takes
       subnormals as zero compares a subnormal equal to zero */
    if ((b.u & 0x7FFFFFFFUL) == 0 || _FEXP(b.u) == 0xFF) return x;
    if (b.u & 0x80000000UL) { /* a negative subnormal */
      errno = EDOM;
      return _NANF;
    }
    e = _FEXP(b.u);
    m = b.u & 0x7FFFFFUL;
    if (e == 0) {
      e = 1;
      while (!(m & 0x800000UL)) {
        m <<= 1;
        e--;
      }
    } else {
      m |= 0x800000UL;
    }
    e -= 127 + 23;
    if (e & 1) {
      m <<= 1;
      e--;
    }
    m <<= 26; /* q = floor(sqrt(m * 2^26)): 25 or 26 bits */
    q = 0;
    r = 0;
    for (i = 25; i >= 0; i--) {
      r = (r << 2) | ((m >> (2 * i)) & 3);
      t = (q << 2) | 1;
      if (r >= t) {
        r -= t;
        q = (q << 1) | 1;
      } else {
        q <<= 1;
      }
    }
    e = (e - 26) / 2; /* sqrt(x) = (q + a fraction) * 2^e */
    {
      int drop = (q >> 25) ? 2 : 1;
      unsigned long long rb = (q >> (drop - 1)) & 1, sticky = (q & ((1ULL << (drop - 1)) - 1)) | r;
      q >>= drop;
      e += drop;
      if (rb && (sticky || (q & 1))) q++;
    }
    if (q >> 24) {
      q >>= 1;
      e++;
    }
    b.u = ((unsigned long)(e + 127 + 23) << 23) | (unsigned long)(q & 0x7FFFFFUL);
    return b.f;
  }
#endif
}

float sqrtf(float x) { _NEAREST(float, sqrtf_body(x)); }
