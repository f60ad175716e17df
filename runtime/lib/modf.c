/* modf: the integral and fractional parts of a value, both with its sign.
   Also frexp on the models whose library builds no member frexp (those
   without a double-precision unit, but for the single-precision ones with
   double as float). */
#include <math.h>
#include "_libc.h"

#if defined(_FLT) || defined(_FPS)
/* where double is the single format the library builds no member
   _i_modfd: its body here */
#define _MB_MODF 1
#include "_mathbits.h"
#else
extern double _i_modfd(double value);
#define modf_integral _i_modfd
#endif

double modf(double value, double *iptr) {
  _UNPACKED u;
  double r;
  _unpack(&value, sizeof(double) == 8 ? &_fmt_double : &_fmt_single, &u);
  *iptr = modf_integral(value);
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
