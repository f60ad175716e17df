/* _add: adds a small value to a big integer. */
#include "_libc.h"

void _big_add(_BIGNUM *a, unsigned int m) {
  unsigned long carry = m;
  int i;
  for (i = 0; carry && i < a->n; i++) {
    unsigned long t = a->d[i] + carry;
    a->d[i] = (unsigned short)(t & 0xFFFF);
    carry = t >> 16;
  }
  if (carry && a->n < _BIGNUM_LIMBS) a->d[a->n++] = (unsigned short)carry;
}
