/* _lsfts: the low 64 bits of a big integer; 1 when that is all of it. */
#include "_libc.h"

int _big_low64(const _BIGNUM *a, unsigned long long *v) {
  int i;
  *v = 0;
  for (i = a->n < 4 ? a->n - 1 : 3; i >= 0; i--) *v = (*v << 16) | a->d[i];
  return a->n <= 4;
}
