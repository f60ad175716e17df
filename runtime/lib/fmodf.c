/* fmodf: on the models with a double-precision unit the member _i_fmds;
   elsewhere its code here, on the bits (that member is built only for the
   models with a unit; the single-precision units of kxbf and kxdf take
   subnormals as zero, which would turn fmodf(x, subnormal) into a domain
   error). */
#include "_math.h"

#if defined(_HAS_FPU) && !defined(_KXBF) && !defined(_KXDF)
float fmodf(float x, float y) { _NEAREST(float, _i_fmds(x, y)); }
#else
static float fmodf_core(float x, float y) {
  _FBITS bx, by;
  unsigned long mx, my, sign;
  int ex, ey;
  if (x != x) return x;
  if (y != y) return y;
  bx.f = x;
  by.f = y;
  if (_FEXP(bx.u) == 0xFF || (by.u & 0x7FFFFFFFUL) == 0) {
    errno = EDOM;
    return _NANF;
  }
  if (_FEXP(by.u) == 0xFF || (bx.u & 0x7FFFFFFFUL) == 0) return x;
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

float fmodf(float x, float y) { return fmodf_core(x, y); }
#endif
