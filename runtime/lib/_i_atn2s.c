/* _i_atn2s: atan2f, the special cases as atan2's, then atan of the
   quotient in double and the quadrant; ERANGE when the result underflows
   to zero. */
#include "_math.h"

#if _DBL_FLOAT
/* a finite non-zero float's significand in [1, 2) and its exponent, from
   the bits (a subnormal normalized there) */
static float significand(unsigned long u, int *e) {
  _FBITS b;
  int k = (int)(u >> 23);
  unsigned long m = u & 0x7FFFFFUL;
  if (k == 0) {
    k = 1;
    while (!(m & 0x800000UL)) {
      m <<= 1;
      k--;
    }
    m &= 0x7FFFFFUL;
  }
  *e = k - 127;
  b.u = (127UL << 23) | m;
  return b.f;
}
#endif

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
    /* on the bits: a unit that takes a subnormal operand as zero sees
       neither a subnormal y nor a subnormal x */
    unsigned long uy = by.u & 0x7FFFFFFFUL, ux = bx.u & 0x7FFFFFFFUL;
    float my, mx, lo, f, q, p, pe;
    int ey, ex, d;
    (void)r;
    (void)ay;
    (void)ax;
    if (uy == 0) f = xs ? FL_PI_H : 0.0f;
    else if (ux == 0) f = FL_PIO2_H;
    else if (uy == 0x7F800000UL) f = ux == 0x7F800000UL ? (xs ? FL_3PIO4 : FL_PIO4_H) : FL_PIO2_H;
    else if (ux == 0x7F800000UL) f = xs ? FL_PI_H : 0.0f;
    else {
      my = significand(uy, &ey);
      mx = significand(ux, &ex);
      d = ey - ex;
      if (d < -13 && !xs) {
        /* below 2^-12 atan(y/x) is y/x to the last bit: the quotient of the
           significands in float-float, scaled once (ERANGE when nothing is
           left) */
        q = my / mx;
        p = _ff_prod(q, mx, &pe);
        f = _ff_scale(q, ((my - p) - pe) / mx, d);
        return ys ? -f : f;
      }
      if (d < -60) f = FL_PI_H;          /* pi less a quotient below 2^-59 */
      else if (d > 60) f = FL_PIO2_H;    /* pi/2 less a quotient below 2^-59 */
      else {
        /* the same angle with x in [1, 2): y's significand at 2^d */
        _FBITS t;
        t.f = my;
        t.u += (unsigned long)(long)d << 23;
        f = _ff_atan(t.f, 0.0f, mx, 0.0f, xs, &lo);
        f += lo;
      }
    }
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
  /* ERANGE when the quotient underflows to zero in float */
  return _fflb_round(ys ? -r : r);
}
