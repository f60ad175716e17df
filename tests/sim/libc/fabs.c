/* fabs and fabsf through math.h, on values of both signs, zeros and
   infinities, whatever the format of double (-double=float too) and with
   or without a floating-point unit.  Each line names its value. */
#include <math.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  double v[] = {-2.5, 2.5, -0.0, 0.0, -1e30, 3.75e-20, 0};
  volatile double x;
  volatile float y;
  int i;
  /* minus infinity by its bits (an overflow gives the largest value
     where the unit rounds toward zero) */
  if (sizeof v[6] == 4) {
    unsigned long u = 0xFF800000UL;
    memcpy(&v[6], &u, 4);
  } else {
    unsigned long long u = 0xFFF0000000000000ULL;
    memcpy(&v[6], &u, 8);
  }
  for (i = 0; i < (int)(sizeof v / sizeof v[0]); i++) {
    x = v[i];
    y = (float)v[i];
    printf("%g: fabs %g fabs(-x) %g fabsf %g, sign %d\n", x, fabs(x), fabs(-x), (double)fabsf(y),
           fabs(x) == x ? (x == 0 ? 0 : 1) : -1);
  }
  return 0;
}
