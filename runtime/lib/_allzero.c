/* _allzero: whether a big integer, or a run of decimal digits, is zero. */
#include "_libc.h"

int _big_iszero(const _BIGNUM *a) { return a->n == 0; }

int _allzero(const char *digits, int n) {
  while (n-- > 0)
    if (*digits++ != '0') return 0;
  return 1;
}
