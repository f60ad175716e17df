/* sincosfsub_fpu: sin(r + n pi/2) in float arithmetic, for the models
   where double is the single format (the unit works in float). */
#include "_math.h"

double _sincosf_ks(float r, int n) {
  float z = r * r, s, c;
  s = r + r * z * (-1.66666672e-01f + z * (8.33333377e-03f + z * (-1.98412701e-04f + z * 2.75573188e-06f)));
  c = 1.0f - 0.5f * z + z * z * (4.16666679e-02f + z * (-1.38888892e-03f + z * (2.48015876e-05f + z * -2.75573200e-07f)));
  switch (n & 3) {
    case 0: return s;
    case 1: return c;
    case 2: return -s;
    default: return -c;
  }
}
