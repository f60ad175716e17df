/* _in_powd: x^y.  The special cases of C89 and IEEE 754 first (a domain
   error for a negative x and a y that is not an integer, and for a zero x
   and a negative y); then e^(y log|x|) with the logarithm and the product in
   double-double, so that the exponential's argument is right to about
   2^-63 and the result to the last bit but for a few rare cases. */
#include "_math.h"

/* 0: y is not an integer, 1: an odd integer, 2: an even integer */
static int yclass(double y) {
  _DBITS b;
  int e;
  b.d = y;
  e = _DEXP(b.u) - 1023;
  if (e < 0) return y == 0.0 ? 2 : 0;
  if (e > 52) return 2;
  if (b.u & (_DMANT >> e)) return 0;
  if (e == 0) return 1;
  return ((b.u >> (52 - e)) & 1) ? 1 : 2;
}

double _in_powd(double x, double y) {
  double ax, lh, ll, zh, ze, zl, r, lo;
  int yc, neg = 0, sc;
  _DBITS b;
  if (y == 0.0 || x == 1.0) return 1.0;
  if (x != x) return x;
  if (y != y) return y;
  yc = yclass(y);
  ax = x < 0 ? -x : x;
  b.d = x;
  if ((b.u & _DSIGN) && yc == 1) neg = 1; /* -0 too */
  if (x == 0.0) {
    if (y > 0) return neg ? -0.0 : 0.0;
    errno = EDOM;
    return neg ? -HUGE_VAL : HUGE_VAL;
  }
  if (y == HUGE_VAL || y == -HUGE_VAL) {
    if (ax == 1.0) return 1.0;
    if ((ax < 1.0) == (y > 0)) return 0.0;
    return HUGE_VAL;
  }
  if (ax == HUGE_VAL) {
    if (y < 0) return neg ? -0.0 : 0.0;
    return neg ? -HUGE_VAL : HUGE_VAL;
  }
  if (x < 0 && yc == 0) {
    errno = EDOM;
    return _NAND;
  }
  lh = _in_logd(ax, &ll);
  zh = y * lh;
  if (zh > 710.0 || zh < -746.0) {
    errno = ERANGE;
    if (zh > 0) return neg ? -HUGE_VAL : HUGE_VAL;
    return neg ? -0.0 : 0.0;
  }
  zh = _two_prod(y, lh, &ze);
  zl = ze + y * ll;
  r = _in_expd(zh, zl, &lo, &sc);
  r = _scaled(r, lo, sc);
  b.d = r;
  if (_DEXP(b.u) == 0x7FF || r == 0.0) errno = ERANGE;
  return neg ? -r : r;
}
