/* fmod: the exact remainder with the sign of x; EDOM and NaN for a zero y
   or an infinite x; x itself for an infinite y. */
#include "_math.h"

#ifdef _HAS_FPD
extern double _i_fmdd(double x, double y);
#define fmod_core _i_fmdd
#else

/* the exact remainder x - n y of two finite non-zero doubles, n the
   quotient truncated: the integer fractions reduced 11 bits a step */
static double fmod_core(double x, double y) {
  _DBITS bx, by;
  unsigned long long mx, my, sign;
  int ex, ey, k;
  bx.d = x;
  by.d = y;
  sign = bx.u & _DSIGN;
  ex = _DEXP(bx.u);
  ey = _DEXP(by.u);
  mx = bx.u & _DMANT;
  my = by.u & _DMANT;
  if (ex) mx |= 1ULL << 52; else ex = 1;
  if (ey) my |= 1ULL << 52; else ey = 1;
  if ((bx.u & ~_DSIGN) < (by.u & ~_DSIGN)) return x;
  while (ex > ey) {
    k = ex - ey > 11 ? 11 : ex - ey;
    mx = (mx << k) % my;
    ex -= k;
    if (mx == 0) break;
  }
  mx %= my;
  if (mx == 0) {
    bx.u = sign;
    return bx.d;
  }
  ex = ey;
  while (!(mx & (1ULL << 52)) && ex > 1) {
    mx <<= 1;
    ex--;
  }
  if (!(mx & (1ULL << 52))) ex = 0;
  bx.u = sign | ((unsigned long long)ex << 52) | (mx & _DMANT);
  return bx.d;
}
#endif

double fmod(double x, double y) {
  _DBITS bx, by;
  if (x != x) return x;
  if (y != y) return y;
  bx.d = x;
  by.d = y;
  if (_DEXP(bx.u) == 0x7FF || y == 0.0) {
    errno = EDOM;
    return _NAND;
  }
  if (_DEXP(by.u) == 0x7FF || x == 0.0) return x;
  return fmod_core(x, y);
}
