/* _i_ldes: ldexpf, x * 2^n in double (exact) rounded once to float;
   ERANGE on overflow and on a zero result. */
#include "_math.h"

float _i_ldes(float x, int n) {
  _DBITS p;
  double v = (double)x;
  int c = _fflb_class(x);
  if (c != 1) return x;
  if (n > 300) n = 300;
  if (n < -300) n = -300;
  p.u = (unsigned long long)(n + 1023) << 52;
  return _fflb_round(v * p.d);
}
