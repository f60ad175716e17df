/* _stlar: a double as a long __fixed, saturated to [-1, 1). */
#include "_libc.h"

long __fixed _stlar(double v) {
  if (v >= 1.0) v = 1.0 - 1.0 / 2147483648.0;
  if (v < -1.0) v = -1.0;
  return (long __fixed)v;
}
