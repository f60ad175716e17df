/* _i_fmds: fmodf, the exact remainder with the sign of x, by the integer
   fractions; EDOM and NaN for a zero y or an infinite x. */
#include "_math.h"

float _i_fmds(float x, float y) {
  _FBITS bx, by;
  unsigned long mx, my, sign;
  int ex, ey;
  if (x != x) return x;
  if (y != y) return y;
  bx.f = x;
  by.f = y;
  if (_FEXP(bx.u) == 0xFF || y == 0.0f) {
    errno = EDOM;
    return _NANF;
  }
  if (_FEXP(by.u) == 0xFF || x == 0.0f) return x;
  sign = bx.u & 0x80000000UL;
  if ((bx.u & 0x7FFFFFFFUL) < (by.u & 0x7FFFFFFFUL)) return x;
  ex = _FEXP(bx.u);
  ey = _FEXP(by.u);
  mx = bx.u & 0x7FFFFFUL;
  my = by.u & 0x7FFFFFUL;
  if (ex) mx |= 0x800000UL; else ex = 1;
  if (ey) my |= 0x800000UL; else ey = 1;
  while (ex > ey) {
    int k = ex - ey > 7 ? 7 : ex - ey;
    mx = (mx << k) % my;
    ex -= k;
    if (mx == 0) break;
  }
  mx %= my;
  if (mx == 0) {
    bx.u = sign;
    return bx.f;
  }
  ex = ey;
  while (!(mx & 0x800000UL) && ex > 1) {
    mx <<= 1;
    ex--;
  }
  if (!(mx & 0x800000UL)) ex = 0;
  bx.u = sign | ((unsigned long)ex << 23) | (mx & 0x7FFFFFUL);
  return bx.f;
}
