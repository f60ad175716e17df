/* _i_atn2s: atan2f, the special cases as atan2's, then atan of the
   quotient in double and the quadrant. */
#include "_math.h"

float _i_atn2s(float y, float x) {
  _FBITS by, bx;
  int ys, xs;
  double r, ay, ax;
  if (x != x) return x;
  if (y != y) return y;
  by.f = y;
  bx.f = x;
  ys = (by.u & 0x80000000UL) != 0;
  xs = (bx.u & 0x80000000UL) != 0;
#if _DBL_FLOAT
  {
    float fy = ys ? -y : y, fx = xs ? -x : x, lo, f;
    if (fy == 0.0f) f = xs ? FL_PI_H : 0.0f;
    else if (fx == 0.0f) f = FL_PIO2_H;
    else if (fy == _INFF) f = fx == _INFF ? (xs ? FL_3PIO4 : FL_PIO4_H) : FL_PIO2_H;
    else if (fx == _INFF) f = xs ? FL_PI_H : 0.0f;
    else {
      f = _ff_atan(fy, 0.0f, fx, 0.0f, xs, &lo);
      f += lo;
    }
    (void)r;
    (void)ay;
    (void)ax;
    if (f == 0.0f) return ys ? -0.0f : 0.0f;
    return ys ? -f : f;
  }
#endif
  ay = ys ? -(double)y : (double)y;
  ax = xs ? -(double)x : (double)x;
  if (ay == 0.0) r = xs ? _PI_HI : 0.0;
  else if (ax == 0.0) r = _PIO2_HI;
  else if (y == _INFF || y == -_INFF) r = (x == _INFF || x == -_INFF) ? (xs ? 2.356194490192345 : 0.7853981633974483) : _PIO2_HI;
  else if (x == _INFF || x == -_INFF) r = xs ? _PI_HI : 0.0;
  else {
    r = _atans_k(ay / ax);
    if (xs) r = _PI_HI - r;
  }
  if (r == 0.0) return ys ? -0.0f : 0.0f;
  return (float)(ys ? -r : r);
}
