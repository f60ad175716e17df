/* abs and div. */
#include <stdlib.h>

int abs(int j) { return j < 0 ? -j : j; }

/* C89 leaves the direction of rounding of a negative quotient to the
   implementation here: the quotient is truncated toward zero. */
div_t div(int numer, int denom) {
  div_t r;
  r.quot = numer / denom;
  r.rem = numer % denom;
  return r;
}
