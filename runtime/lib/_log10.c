/* _log10: floor(b * log10(2)) for a power of two 2^b, or one less; the
   first guess at a decimal exponent. */
#include "_libc.h"

int _log10(int b) {
  long t = (long)b * 78913L; /* log10(2) * 2^18, rounded down */
  return (int)(t >= 0 ? t >> 18 : -((-t + 262143L) >> 18));
}
