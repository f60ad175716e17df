/* _pow10: multiplies a big integer by a power of ten. */
#include "_libc.h"

void _big_pow10(_BIGNUM *a, int k) {
  if (k <= 0) return;
  _big_pow5(a, k);
  _big_lsft(a, k);
}
