/* _i_atans: atanf; NaN stays NaN, zeros keep their sign */
#include "_math.h"

float _i_atans(float x) {
  if (x != x || x == 0.0f) return x;
  return _a_atans(x);
}
