/* _lsft: shifts a big integer left. */
#include "_libc.h"

/* Shifts by the odd bits first, then moves whole limbs: 20 bits is 4 bits and one limb. */
void _big_lsft(_BIGNUM *a, int bits) {
  int limbs = bits >> 4, s = bits & 15, i;
  if (a->n == 0 || bits <= 0) return;
  if (a->n + limbs + 1 > _BIGNUM_LIMBS) limbs = _BIGNUM_LIMBS - a->n - 1;
  if (s) {
    unsigned long carry = 0;
    for (i = 0; i < a->n; i++) {
      unsigned long t = ((unsigned long)a->d[i] << s) | carry;
      a->d[i] = (unsigned short)(t & 0xFFFF);
      carry = t >> 16;
    }
    /* Stored only when non-zero, so no leading zero limb appears. */
    if (carry) a->d[a->n++] = (unsigned short)carry;
  }
  if (limbs > 0) {
    /* Goes from the top down, since the ranges can overlap. */
    for (i = a->n - 1; i >= 0; i--) a->d[i + limbs] = a->d[i];
    for (i = 0; i < limbs; i++) a->d[i] = 0;
    a->n += limbs;
  }
}
