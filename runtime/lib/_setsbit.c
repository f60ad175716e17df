/* _setsbit: a big integer that is a power of two. */
#include "_libc.h"

void _big_setbit(_BIGNUM *a, int bit) {
  int i, limb = bit >> 4;
  if (limb >= _BIGNUM_LIMBS) limb = _BIGNUM_LIMBS - 1;
  for (i = 0; i < limb; i++) a->d[i] = 0;
  a->d[limb] = (unsigned short)(1U << (bit & 15));
  a->n = limb + 1;
}
