/* _xti: the exact decimal digits of a finite non-zero value frac * 2^exp2.
   The value is held as a fraction N / D of big integers scaled so that
   1 <= N / D < 10; the first digit is the quotient, then each four digits
   the quotient of the remainder times 10^4.  The fraction left after the
   last digit is compared with one half, exactly, to round to nearest with
   ties to even. */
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
  if (count == 0) {
    /* the first digit is the one after the last place */
    t = d;
    _big_mult(&t, 5);
    c = _big_cmp(&n, &t);
    if (c > 0) {
      digits[0] = '1';
      *dexp = e + 1;
      return 1;
    }
    *dexp = e;
    return 0;
  }
  digits[0] = (char)('0' + _big_divsmall(&n, &d));
  /* then four digits at a time */
  for (i = 1; i < count;) {
    int k = count - i < 4 ? count - i : 4, j;
    unsigned int m = k == 4 ? 10000U : k == 3 ? 1000U : k == 2 ? 100U : 10U, q;
    _big_mult(&n, m);
    q = (unsigned int)_big_divsmall(&n, &d);
    for (j = k - 1; j >= 0; j--) {
      digits[i + j] = (char)('0' + q % 10);
      q /= 10;
    }
    i += k;
  }
  /* n / d is now the fraction after the last digit */
  t = n;
  _big_lsft(&t, 1);
  c = _big_cmp(&t, &d);
  last = digits[count - 1] - '0';
  up = c > 0 || (c == 0 && (last & 1));
  if (_rnd(digits, count, up)) {
    e++;
    if (mode == 'f' && count < max) digits[count++] = '0';
  }
  *dexp = e;
  return count;
}
