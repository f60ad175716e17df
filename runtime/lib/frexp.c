/* frexp: splits a value into a fraction in [0.5, 1) and a power of two,
   by its bits. */
#include <math.h>
#include "_libc.h"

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
