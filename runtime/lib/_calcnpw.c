/* _calcnpw: the decimal exponent of a finite non-zero value taken apart,
   first guess: that of its leading bit. */
#include "_libc.h"

int _calcnpw(const _UNPACKED *u) {
  int bits = 0;
  unsigned long long f = u->frac;
  while (f) {
    bits++;
    f >>= 1;
  }
  return _log10(u->exp2 + bits - 1);
}
