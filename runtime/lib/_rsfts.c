/* _rsfts: the bit length of a big integer. */
#include "_libc.h"

int _big_bits(const _BIGNUM *a) {
  int b;
  unsigned int top;
  if (a->n == 0) return 0;
  top = a->d[a->n - 1];
  for (b = 0; top; b++) top >>= 1;
  return (a->n - 1) * 16 + b;
}
