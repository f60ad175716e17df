/* _power: the fraction n / d of big integers equal to a finite value taken
   apart, divided by 10^e: the powers of two and of ten go to the numerator
   or the denominator as their signs ask. */
#include "_libc.h"

void _big_scale(_BIGNUM *n, _BIGNUM *d, const _UNPACKED *u, int e) {
  _big_set(n, u->frac);
  _big_set(d, 1);
  if (u->exp2 >= 0) _big_lsft(n, u->exp2);
  else _big_lsft(d, -u->exp2);
  if (e >= 0) _big_pow10(d, e);
  else _big_pow10(n, -e);
}
