/* modf: the integral and fractional parts of a value, both with its sign.
   Also frexp on the models whose library builds no member frexp (those
   without a double-precision unit, but for the single-precision ones with
   double as float). */
#include <math.h>
#include "_libc.h"

#if defined(_FLT) || defined(_FPS)
/* where double is the single format the library builds no member
   _i_modfd: the integral part of a value, as _i_modfd.c has it */
static double _i_modfd(double value) {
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
#else
extern double _i_modfd(double value);
#endif

double modf(double value, double *iptr) {
  _UNPACKED u;
  double r;
  _unpack(&value, sizeof(double) == 8 ? &_fmt_double : &_fmt_single, &u);
  *iptr = _i_modfd(value);
  if (u.kind == 3) return value;
  /* below 1 the value is its own fraction (a unit that takes subnormals as
     zero would give a subnormal's fraction as zero below) */
  if (u.kind == 1 && *iptr == 0.0) return value;
  if (u.kind != 1 || value == *iptr) {
    /* no fraction: a zero of the value's sign */
    _packf(sizeof(double) == 8 ? &_fmt_double : &_fmt_single, u.sign, 0, 0, &r);
    return r;
  }
  return value - *iptr;
}

#if !defined(_KXE) && !defined(_KXG) && !defined(_KXMFPU) && !((defined(_KXBF) || defined(_KXDF)) && defined(_FLT))
double frexp(double value, int *exp) {
  _UNPACKED u;
  const _FLTFMT *f = sizeof(double) == 8 ? &_fmt_double : &_fmt_single;
  double r;
  int bits = 0;
  unsigned long long m;
  _unpack(&value, sizeof(double) == 8 ? &_fmt_double : &_fmt_single, &u);
  if (u.kind != 1) {
    *exp = 0;
    return value;
  }
  /* normalize the fraction to mant + 1 bits */
  for (m = u.frac; m; m >>= 1) bits++;
  m = u.frac << (f->mant + 1 - bits);
  *exp = u.exp2 + bits;
  _packf(f, u.sign, (unsigned long)(f->bias - 1), m, &r);
  return r;
}
#endif
