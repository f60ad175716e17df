/* _in_cosd: cos of any double, through the reduction by pi/2 and the
   kernels of sin and cos. */
#include "_math.h"

double _in_cosd(double x) {
  double h, l, s, sl, c, cl;
  int n;
  _DBITS b;
  b.d = x;
  if (_DEXP(b.u) == 0x7FF) {
    if ((b.u & _DMANT) == 0) errno = EDOM;
    return x - x; /* NaN */
  }
  if (_DEXP(b.u) < 1023 - 27) return 1.0;
  n = _rem_pio2(x, &h, &l);
  switch (n) {
    case 0: return _a_cosd(h, l, &cl);
    case 1: return -_a_sind(h, l, &sl);
    case 2: return -_a_cosd(h, l, &cl);
    default: return _a_sind(h, l, &sl);
  }
  (void)s; (void)c;
}
