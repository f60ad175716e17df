/* _rsft: shifts a big integer right. */
#include "_libc.h"

void _big_rsft(_BIGNUM *a, int bits) {
  int limbs = bits >> 4, s = bits & 15, i;
  if (limbs >= a->n) {
    a->n = 0;
    return;
  }
  /* Going upward lets the move work in place, each limb read before it is overwritten. */
  for (i = 0; i + limbs < a->n; i++) a->d[i] = a->d[i + limbs];
  a->n -= limbs;
  if (s) {
    for (i = 0; i < a->n; i++) {
      unsigned long t = a->d[i] >> s;
      /* Limb i + 1 is still unshifted here; with s = 4, its 0x0001 adds 0x1000. */
      if (i + 1 < a->n) t |= ((unsigned long)a->d[i + 1] << (16 - s)) & 0xFFFF;
      a->d[i] = (unsigned short)t;
    }
  }
  while (a->n && a->d[a->n - 1] == 0) a->n--;
}
