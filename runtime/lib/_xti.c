/* _xti: the exact decimal digits of a finite non-zero value frac * 2^exp2.
   The value is held as a fraction N / D of big integers scaled so that
   1 <= N / D < 10; each digit is the quotient, the remainder times ten the
   next N.  The digit after the last is compared with half a unit, exactly,
   to round to nearest with ties to even. */
#include "_libc.h"

int _dtostr(const _UNPACKED *u, int mode, int ndigits, char *digits, int max, int *dexp) {
  _BIGNUM n, d, t;
  int e = _calcnpw(u), count, i, c, up, last;
  _big_scale(&n, &d, u, e);
  /* the guess may be one too small, or (rounding of the guess) too large */
  t = d;
  _big_mult(&t, 10);
  while (_big_cmp(&n, &t) >= 0) {
    e++;
    _big_mult(&d, 10);
    t = d;
    _big_mult(&t, 10);
  }
  while (_big_cmp(&n, &d) < 0) {
    e--;
    _big_mult(&n, 10);
  }
  count = mode == 'e' ? ndigits : e + 1 + ndigits;
  if (count > max) count = max;
  if (count < 0) {
    /* below half a unit of the last place: rounds to zero */
    *dexp = e;
    return 0;
  }
  for (i = 0; i < count; i++) {
    digits[i] = (char)('0' + _big_divsmall(&n, &d));
    _big_mult(&n, 10);
  }
  /* n / d is now the next digit with its fraction */
  t = d;
  _big_mult(&t, 5);
  c = _big_cmp(&n, &t);
  last = count > 0 ? digits[count - 1] - '0' : 0;
  up = c > 0 || (c == 0 && (last & 1));
  if (count == 0) {
    if (up) {
      digits[0] = '1';
      *dexp = e + 1;
      return 1;
    }
    *dexp = e;
    return 0;
  }
  if (_rnd(digits, count, up)) {
    e++;
    if (mode == 'f' && count < max) digits[count++] = '0';
  }
  *dexp = e;
  return count;
}
