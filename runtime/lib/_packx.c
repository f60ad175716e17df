/* _packx: the value of a scanned decimal number in a floating format,
   correctly rounded: the exact integer of the digits times a power of ten,
   divided exactly when the power is negative (the quotient's bits and
   whether a remainder is left).  Returns what _calcfpo
   returns. */
#include "_libc.h"

int _packx(const _DECIMAL *d, const _FLTFMT *f, void *out) {
  _BIGNUM m, den, t;
  long k, s;
  int n, hi, lo, qb, i;
  unsigned long long q = 0;
  if (d->special) {
    _packf(f, d->sign, (unsigned long)f->emax, d->special == 2 ? (unsigned long long)1 << (f->mant - 1) : 0, out);
    return 0;
  }
  if (d->ndig == 0) {
    _packf(f, d->sign, 0, 0, out);
    return 0;
  }
  hi = _log10(f->emax - f->bias) + 2;
  lo = _log10(1 - f->bias - f->mant) - 1;
  if (d->dexp > hi) {
    _big_set(&m, 1);
    return _calcfpo(&m, (long)f->emax, 0, f, d->sign, out);
  }
  if (d->dexp < lo) {
    _big_set(&m, 0);
    return _calcfpo(&m, 0, 1, f, d->sign, out);
  }
  n = _calcint(&m, d);
  k = d->dexp - n;
  if (k >= 0) {
    _big_pow10(&m, (int)k);
    return _calcfpo(&m, 0, 0, f, d->sign, out);
  }
  _big_set(&den, 1);
  _big_pow10(&den, (int)-k);
  /* the quotient m * 2^s / den gets mant + 4 or mant + 5 bits, whatever
     the size of the integer part: a negative s widens the divisor */
  s = (long)(f->mant + 4) + _big_bits(&den) - _big_bits(&m);
  if (s >= 0)
    _big_lsft(&m, (int)s);
  else
    _big_lsft(&den, (int)-s);
  qb = _big_bits(&m) - _big_bits(&den);
  t = den;
  _big_lsft(&t, qb);
  for (i = qb; i >= 0; i--) {
    q <<= 1;
    if (_big_cmp(&m, &t) >= 0) {
      _big_sub(&m, &t);
      q |= 1;
    }
    _big_rsft(&t, 1);
  }
  _big_set(&t, q);
  return _calcfpo(&t, -s, !_big_iszero(&m), f, d->sign, out);
}
