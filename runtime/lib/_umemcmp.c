/* _umemcmp: compares two big integers: -1, 0 or 1. */
#include "_libc.h"

int _big_cmp(const _BIGNUM *a, const _BIGNUM *b) {
  int i;
  if (a->n != b->n) return a->n < b->n ? -1 : 1;
  for (i = a->n - 1; i >= 0; i--)
    if (a->d[i] != b->d[i]) return a->d[i] < b->d[i] ? -1 : 1;
  return 0;
}
