/* _calcint: the integer of the kept digits of a decimal number, four
   digits at a time, with a final 1 appended when non-zero digits were
   dropped (so that the value lies strictly between the kept and the next
   one); returns the number of digits in that integer. */
#include "_libc.h"

int _calcint(_BIGNUM *m, const _DECIMAL *d) {
  int i = 0, n = d->ndig;
  _big_set(m, 0);
  while (i + 4 <= n) {
    unsigned int v = (unsigned int)((d->dig[i] - '0') * 1000 + (d->dig[i + 1] - '0') * 100 + (d->dig[i + 2] - '0') * 10 +
                                    (d->dig[i + 3] - '0'));
    _big_mult(m, 10000U);
    _big_add(m, v);
    i += 4;
  }
  for (; i < n; i++) {
    _big_mult(m, 10U);
    _big_add(m, (unsigned int)(d->dig[i] - '0'));
  }
  if (d->sticky) {
    _big_mult(m, 10U);
    _big_add(m, 1U);
    n++;
  }
  return n;
}
