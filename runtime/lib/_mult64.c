/* _mult64: the leading 64 bits of a big integer, with whether a one bit
   lies below them and how far they were shifted down. */
#include "_libc.h"

unsigned long long _big_top64(const _BIGNUM *a, int *sticky, int *shift) {
  int bits = _big_bits(a), s = bits > 64 ? bits - 64 : 0, i;
  unsigned long long v = 0;
  *sticky = 0;
  *shift = s;
  for (i = a->n - 1; i >= 0; i--) {
    int lo = i * 16;
    unsigned int limb = a->d[i];
    if (lo + 16 <= s) {
      if (limb) *sticky = 1;
      continue;
    }
    if (lo >= s) {
      v |= (unsigned long long)limb << (lo - s);
    } else {
      v |= (unsigned long long)(limb >> (s - lo));
      if (limb & ((1U << (s - lo)) - 1)) *sticky = 1;
    }
  }
  return v;
}
