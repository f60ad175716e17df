/* _strchek: the common front of the string-to-integer conversions: skips
   white space, takes the sign and the base prefix ("0x" for base 16 or 0,
   "0" for base 0), and the digit values of every base up to 36. */
#include <ctype.h>
#include "_libc.h"

int _digitval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

/* Returns 0 when base is not 0 and not 2 to 36. */
int _strchek(const char **s, int *base, int *neg) {
  const char *p = *s;
  if (*base < 0 || *base == 1 || *base > 36) return 0;
  while (isspace((unsigned char)*p)) p++;
  *neg = 0;
  if (*p == '+' || *p == '-') {
    *neg = *p == '-';
    p++;
  }
  if ((*base == 0 || *base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && _digitval(p[2]) < 16) {
    p += 2;
    *base = 16;
  } else if (*base == 0) {
    *base = p[0] == '0' ? 8 : 10;
  }
  *s = p;
  return 1;
}

/* The digits at s in base; the magnitude saturates at max (plus one when
   sgn asks for the most negative value of a signed type) and *over tells
   that it did.  *end gets the first byte not taken, or the start when no
   digit was found. */
unsigned long long _strtoull(const char *s, char **end, int base, unsigned long long max, int sgn, int *over) {
  const char *p = s;
  int neg, any = 0;
  unsigned long long v = 0, lim;
  *over = 0;
  if (!_strchek(&p, &base, &neg)) {
    if (end) *end = (char *)s;
    return 0;
  }
  lim = max;
  if (sgn && neg) lim = max + 1;
  for (;; p++) {
    int d = _digitval((unsigned char)*p);
    if (d >= base) break;
    any = 1;
    if (*over) continue;
    if (v > (lim - (unsigned long long)d) / (unsigned long long)base) {
      *over = 1;
      v = lim;
    } else {
      v = v * (unsigned long long)base + (unsigned long long)d;
    }
  }
  if (end) *end = (char *)(any ? p : s);
  if (!any) return 0;
  if (neg) v = (unsigned long long)0 - v;
  return v;
}
