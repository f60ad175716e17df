/* _pow5: multiplies a big integer by a power of five, 5^6 at a time. */
#include "_libc.h"

void _big_pow5(_BIGNUM *a, int k) {
  while (k >= 6) {
    _big_mult(a, 15625U);
    k -= 6;
  }
  if (k > 0) {
    unsigned int m = 1;
    while (k--) m *= 5;
    _big_mult(a, m);
  }
}
