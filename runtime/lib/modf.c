/* modf: the integral and fractional parts of a value, both with its sign. */
#include <math.h>
#include "_libc.h"

extern double _i_modfd(double value);

double modf(double value, double *iptr) {
  _UNPACKED u;
  double r;
  _unpackd(value, &u);
  *iptr = _i_modfd(value);
  if (u.kind == 3) return value;
  if (u.kind != 1 || value == *iptr) {
    /* no fraction: a zero of the value's sign */
    _packf(sizeof(double) == 8 ? &_fmt_double : &_fmt_single, u.sign, 0, 0, &r);
    return r;
  }
  return value - *iptr;
}
