/* labs and ldiv. */
#include <stdlib.h>

long labs(long j) { return j < 0 ? -j : j; }

/* denom must not be zero; quot * denom + rem gives numer back. */
ldiv_t ldiv(long numer, long denom) {
  ldiv_t r;
  r.quot = numer / denom;
  r.rem = numer % denom;
  return r;
}
