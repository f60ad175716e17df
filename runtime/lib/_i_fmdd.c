/* _i_fmdd: fmod's exact reduction on the models with a double-precision
   unit, by the integer fractions (the unit's division cannot give the
   remainder exactly). */
#include "_math.h"

/* the exact remainder x - n y of two finite non-zero doubles, n the
   quotient truncated: the integer fractions reduced 11 bits a step */
double _i_fmdd(double x, double y) {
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

extern double _i_fmdd(double x, double y);
