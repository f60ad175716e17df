/* _calcxpo: the exponent part of a floating number ("e" or "E", a sign and
   at least one digit); returns 1 and moves *s past it, else 0 and leaves
   *s.  A huge exponent saturates: it gives zero or infinity anyway. */
#include "_libc.h"

long _calcxpo(const char **s, long *exp) {
  const char *p = *s;
  int neg = 0;
  long e = 0;
  if (*p != 'e' && *p != 'E') return 0;
  p++;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  while (*p >= '0' && *p <= '9') {
    if (e < 100000L) e = e * 10 + (*p - '0');
    p++;
  }
  *exp = neg ? -e : e;
  *s = p;
  return 1;
}
