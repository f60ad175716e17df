/* _calcfpo: rounds q * 2^e2 (sticky: a one bit was dropped below q) to a
   floating format, to nearest with ties to even, denormals included.
   Returns 0, 1 for an overflow (the result is infinite) or 2 for an inexact
   result below the normal range. */
#include "_libc.h"

static int _bit(const _BIGNUM *a, int i) {
  if (i < 0 || (i >> 4) >= a->n) return 0;
  return (a->d[i >> 4] >> (i & 15)) & 1;
}

int _calcfpo(const _BIGNUM *q, long e2, int sticky, const _FLTFMT *f, int sign, void *out) {
  int bl = _big_bits(q), p = f->mant + 1, guard = 0, i;
  long lead, elsb, minexp = 1 - f->bias;
  unsigned long long r;
  if (bl == 0) {
    _packf(f, sign, 0, 0, out);
    return sticky ? 2 : 0;
  }
  lead = e2 + bl - 1;
  if (lead > f->emax - 1 - f->bias) {
    _packf(f, sign, (unsigned long)f->emax, 0, out);
    return 1;
  }
  if (lead < minexp) {
    long pl = p - (minexp - lead);
    if (pl < 0) {
      _packf(f, sign, 0, 0, out);
      return 2;
    }
    p = (int)pl;
  }
  /* r = the top p bits of q, guard the next, sticky any below */
  {
    int drop = bl - p;
    r = 0;
    for (i = bl - 1; i >= drop && i >= 0; i--) r = (r << 1) | (unsigned long long)_bit(q, i);
    if (drop < 0) r <<= -drop;
    if (drop > 0) {
      guard = _bit(q, drop - 1);
      for (i = drop - 2; i >= 0 && !sticky; i--)
        if (_bit(q, i)) sticky = 1;
    }
  }
  elsb = lead - p + 1;
  /* a normal value that rounds up to the next power of 2 keeps p bits; a
     subnormal one keeps its exponent, and reaching 2^mant makes it the
     smallest normal value */
  if (guard && (sticky || (r & 1))) {
    r++;
    if (lead >= minexp && r == ((unsigned long long)1 << p)) {
      r >>= 1;
      elsb++;
    }
  }
  if (r >= ((unsigned long long)1 << f->mant)) {
    long be = elsb + f->mant + f->bias;
    if (be >= f->emax) {
      _packf(f, sign, (unsigned long)f->emax, 0, out);
      return 1;
    }
    _packf(f, sign, (unsigned long)be, r, out);
    return 0;
  }
  _packf(f, sign, 0, r, out);
  return guard || sticky ? 2 : 0;
}
