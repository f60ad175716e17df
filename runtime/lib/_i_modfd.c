/* _i_modfd: the integral part of a double, by clearing the fraction bits
   below the binary point. */
#include "_libc.h"

double _i_modfd(double value) {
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
