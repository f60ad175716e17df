/* modff where float is the double format: modf */
#include <math.h>

float modff(float x, float *ip) {
  double i, f = modf(x, &i);
  *ip = (float)i;
  return (float)f;
}
