/* mathspeed.c: 200 calls of one function of the mathematics library
   (WHICH 1 sin, 2 exp, 3 log, 4 pow; 0 the base line: the loop and the
   arguments alone), at arguments spread over the usual range; the
   simulator's instruction count less the base line's, over 200, is the
   cost of a call. */
#include <math.h>

#ifndef WHICH
#define WHICH 0
#endif

volatile double sink;

int main(void) {
  int i;
  double x = 0.37, s = 0.0;
  for (i = 0; i < 200; i++) {
    x = x * 1.618 + 0.1;
    if (x > 20.0) x -= 19.3;
#if WHICH == 1
    s += sin(x);
#elif WHICH == 2
    s += exp(x);
#elif WHICH == 3
    s += log(x);
#elif WHICH == 4
    s += pow(x, 1.37);
#else
    s += x;
#endif
  }
  sink = s;
  return 0;
}
