/* _mult: big integers set from a value and multiplied by a small one. */
#include "_libc.h"

void _big_set(_BIGNUM *a, unsigned long long v) {
  a->n = 0;
  while (v) {
    a->d[a->n++] = (unsigned short)(v & 0xFFFF);
    v >>= 16;
  }
}

void _big_mult(_BIGNUM *a, unsigned int m) {
  unsigned long carry = 0;
  int i;
  for (i = 0; i < a->n; i++) {
    unsigned long t = (unsigned long)a->d[i] * m + carry;
    a->d[i] = (unsigned short)(t & 0xFFFF);
    carry = t >> 16;
  }
  if (carry && a->n < _BIGNUM_LIMBS) a->d[a->n++] = (unsigned short)carry;
}
