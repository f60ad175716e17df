/* _strlar: the engine of the conversions from text to the fixed-point
   types of the DSP extension: the decimal value, correctly rounded to a
   double, limited to the range of long __fixed ([-1, 1)) when fract is
   set; a value out of that range sets errno to ERANGE. */
#include <errno.h>
#include "_libc.h"

double _strlar(const char *s, char **end, int fract) {
  double v = _stod(s, end);
  if (fract) {
    if (v >= 1.0) {
      errno = ERANGE;
      v = 1.0 - 1.0 / 2147483648.0;
    } else if (v < -1.0) {
      errno = ERANGE;
      v = -1.0;
    }
  }
  return v;
}
