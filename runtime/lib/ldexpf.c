/* ldexpf: on the models with a unit the member _i_ldes; elsewhere its
   code here (that member is built only for those models). */
#include "_math.h"

#ifdef _HAS_FPU
float ldexpf(float x, int n) { return _i_ldes(x, n); }
#else
static float ldexpf_core(float x, int n) {
  _DBITS p;
  double v = (double)x;
  int c = _fflb_class(x);
  if (c != 1) return x;
  if (n > 300) n = 300;
  if (n < -300) n = -300;
  p.u = (unsigned long long)(n + 1023) << 52;
  return _fflb_round(v * p.d);
}

float ldexpf(float x, int n) { return ldexpf_core(x, n); }
#endif
