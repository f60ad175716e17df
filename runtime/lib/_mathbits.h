/* _mathbits.h: the routines of the mathematics library that work on the
   bits, one body each for the two members that need it: the member the
   library builds on the models with a unit (_i_ldes, _i_lded, _i_fmdd,
   _i_fmds, _i_modfd) and, on the models where that member is not built,
   the public function's own member.  A source defines the macro of the body
   it takes (_MB_LDEXPF, _MB_LDEXP, _MB_FMOD, _MB_FMODF, _MB_MODF) and
   includes _math.h (_libc.h for _MB_MODF) first. */

#ifdef _MB_LDEXPF
#if defined(_FLT) || defined(_FPS)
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
#define ldexpf_body ldexpf_bits
#else
/* x * 2^n in double (exact) rounded once to float; ERANGE on overflow
   and on a zero result */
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
#define ldexpf_body ldexpf_core
#endif
#endif

#ifdef _MB_LDEXP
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

#ifdef _MB_FMOD
/* the exact remainder x - n y of two finite non-zero doubles, n the
   quotient truncated: the integer fractions reduced 11 bits a step */
static double fmod_core(double x, double y) {
  _DBITS bx, by;
  unsigned long long mx, my, sign;
  int ex, ey, k;
  bx.d = x;
  by.d = y;
  sign = bx.u & _DSIGN;
  ex = _DEXP(bx.u);
  ey = _DEXP(by.u);
  mx = bx.u & _DMANT;
  my = by.u & _DMANT;
  if (ex) mx |= 1ULL << 52; else ex = 1;
  if (ey) my |= 1ULL << 52; else ey = 1;
  if ((bx.u & ~_DSIGN) < (by.u & ~_DSIGN)) return x;
  while (ex > ey) {
    k = ex - ey > 11 ? 11 : ex - ey;
    mx = (mx << k) % my;
    ex -= k;
    if (mx == 0) break;
  }
  mx %= my;
  if (mx == 0) {
    bx.u = sign;
    return bx.d;
  }
  ex = ey;
  while (!(mx & (1ULL << 52)) && ex > 1) {
    mx <<= 1;
    ex--;
  }
  if (!(mx & (1ULL << 52))) ex = 0;
  bx.u = sign | ((unsigned long long)ex << 52) | (mx & _DMANT);
  return bx.d;
}
#endif

#ifdef _MB_FMODF
/* the exact remainder x - n y with the sign of x, n the quotient
   truncated, by the integer fractions; EDOM and NaN for a zero y or an
   infinite x; zeros on the bits (the single-precision units of kxbf and
   kxdf take subnormals as zero, which would turn fmodf(x, subnormal) into
   a domain error) */
static float fmodf_core(float x, float y) {
  _FBITS bx, by;
  unsigned long mx, my, sign;
  int ex, ey;
  if (x != x) return x;
  if (y != y) return y;
  bx.f = x;
  by.f = y;
  if (_FEXP(bx.u) == 0xFF || (by.u & 0x7FFFFFFFUL) == 0) {
    errno = EDOM;
    return _NANF;
  }
  if (_FEXP(by.u) == 0xFF || (bx.u & 0x7FFFFFFFUL) == 0) return x;
  sign = bx.u & 0x80000000UL;
  if ((bx.u & 0x7FFFFFFFUL) < (by.u & 0x7FFFFFFFUL)) return x;
  ex = _FEXP(bx.u);
  ey = _FEXP(by.u);
  mx = bx.u & 0x7FFFFFUL;
  my = by.u & 0x7FFFFFUL;
  if (ex) mx |= 0x800000UL; else ex = 1;
  if (ey) my |= 0x800000UL; else ey = 1;
  while (ex > ey) {
    int k = ex - ey > 7 ? 7 : ex - ey;
    mx = (mx << k) % my;
    ex -= k;
    if (mx == 0) break;
  }
  mx %= my;
  if (mx == 0) {
    bx.u = sign;
    return bx.f;
  }
  ex = ey;
  while (!(mx & 0x800000UL) && ex > 1) {
    mx <<= 1;
    ex--;
  }
  if (!(mx & 0x800000UL)) ex = 0;
  bx.u = sign | ((unsigned long)ex << 23) | (mx & 0x7FFFFFUL);
  return bx.f;
}
#endif

#ifdef _MB_MODF
/* the integral part of a value, by clearing the fraction bits below the
   binary point */
static double modf_integral(double value) {
  _UNPACKED u;
  const _FLTFMT *f = sizeof(double) == 8 ? &_fmt_double : &_fmt_single;
  double r;
  int bits = 0;
  unsigned long long m;
  _unpack(&value, sizeof(double) == 8 ? &_fmt_double : &_fmt_single, &u);
  if (u.kind != 1 || u.exp2 >= 0) return value;
  for (m = u.frac; m; m >>= 1) bits++;
  if (u.exp2 + bits <= 0) {
    _packf(f, u.sign, 0, 0, &r);
    return r;
  }
  m = u.frac >> -u.exp2 << -u.exp2;
  /* a normal value keeps its exponent: pack the bits back */
  {
    unsigned long bexp = (unsigned long)(u.exp2 + f->mant + f->bias);
    _packf(f, u.sign, bexp, m, &r);
  }
  return r;
}
#endif
