/* _stx: scans the text of a floating number: white space, a sign, digits
   with at most one decimal point and an exponent; also "inf", "infinity"
   and "nan" in any letter case.  Keeps the first significant digits and
   notes whether a dropped one was non-zero.  _stod is strtod's engine,
   setting errno to ERANGE for a result out of range. */
#include <ctype.h>
#include <errno.h>
#include "_libc.h"

static int _word(const char *p, const char *w) {
  int i;
  for (i = 0; w[i]; i++)
    if (tolower((unsigned char)p[i]) != w[i]) return 0;
  return 1;
}

int _stx(const char *s, _DECIMAL *d, const char **end) {
  const char *p = s;
  int any = 0, point = 0;
  long exp, intdigits = 0;
  d->sign = 0;
  d->ndig = 0;
  d->sticky = 0;
  d->dexp = 0;
  d->special = 0;
  while (isspace((unsigned char)*p)) p++;
  if (*p == '+' || *p == '-') d->sign = *p++ == '-';
  if (_word(p, "inf")) {
    d->special = 1;
    p += _word(p, "infinity") ? 8 : 3;
    *end = p;
    return 1;
  }
  if (_word(p, "nan")) {
    d->special = 2;
    p += 3;
    *end = p;
    return 1;
  }
  for (;; p++) {
    if (*p == '.' && !point) {
      point = 1;
      continue;
    }
    if (*p < '0' || *p > '9') break;
    any = 1;
    if (*p == '0' && d->ndig == 0) {
      if (point) intdigits--;
      continue;
    }
    if (d->ndig < _STX_DIGITS) d->dig[d->ndig++] = *p;
    else if (*p != '0') d->sticky = 1;
    if (!point) intdigits++;
  }
  if (!any) {
    *end = s;
    return 0;
  }
  if (_calcxpo(&p, &exp)) intdigits += exp;
  while (d->ndig > 0 && d->dig[d->ndig - 1] == '0' && !d->sticky) d->ndig--;
  d->dexp = d->ndig ? intdigits : 0;
  *end = p;
  return 1;
}

double _stod(const char *s, char **end) {
  _DECIMAL d;
  const char *e;
  double v = 0;
  if (!_stx(s, &d, &e)) {
    if (end) *end = (char *)s;
    return 0;
  }
  if (end) *end = (char *)e;
  {
    int r = _packx(&d, sizeof(double) == 8 ? &_fmt_double : &_fmt_single, &v);
    if (r) errno = ERANGE;
  }
  return v;
}
