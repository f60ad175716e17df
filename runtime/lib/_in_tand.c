/* _in_tand: tan of any double, through the reduction by pi/2 and the
   kernels of sin and cos. */
#include "_math.h"

double _in_tand(double x) {
  double h, l, s, sl, c, cl;
  int n;
  _DBITS b;
  b.d = x;
  if (_DEXP(b.u) == 0x7FF) {
    if ((b.u & _DMANT) == 0) errno = EDOM;
    return x - x; /* NaN */
  }
  if (_DEXP(b.u) < 1023 - 27) return x;
  n = _rem_pio2(x, &h, &l);
  s = _a_sind(h, l, &sl);
  c = _a_cosd(h, l, &cl);
  if (n & 1) { /* -cos / sin */
    double t = s, tl = sl;
    s = -c;
    sl = -cl;
    c = t;
    cl = tl;
  }
  { /* the quotient of two double-doubles, rounded once */
    double q = s / c, p, pe;
    p = _two_prod(q, c, &pe);
    return q + (((s - p) - pe) + sl - q * cl) / c;
  }
}
