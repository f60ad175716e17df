/* _i_lded: ldexp on the models with a double-precision unit: a product
   with the power of two when the value and the result are normal, the bits
   otherwise (_mathbits.h, whose body ldexp.c takes on the other models). */
#include "_math.h"

#define _MB_LDEXP 1
#include "_mathbits.h"

double _i_lded(double x, int n) {
  _DBITS b, p;
  int e;
  b.d = x;
  e = _DEXP(b.u);
  if (e > 0 && e < 0x7FF && n > -1000 && n < 1000 && e + n > 0 && e + n < 0x7FF) {
    p.u = (unsigned long long)(n + 1023) << 52;
    return x * p.d;
  }
  return ldexp_core(x, n);
}
