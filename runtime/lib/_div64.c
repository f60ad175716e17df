/* _div64: the small quotient of two big integers, a left with the
   remainder, by repeated subtraction: the callers keep the quotient
   below ten. */
#include "_libc.h"

int _big_divsmall(_BIGNUM *a, const _BIGNUM *b) {
  int q = 0;
  while (_big_cmp(a, b) >= 0) {
    _big_sub(a, b);
    q++;
  }
  return q;
}
