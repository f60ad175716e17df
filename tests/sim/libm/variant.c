/* Which members the library's variants call: sinf and sqrt once each.
   libm.test runs it under the simulator's profile and trace: on kxe the
   square root is the unit's instruction; with -fpu=double (float the
   double format) sinf is s_file.pak's, which calls sin and no float
   kernel.  Status 0 when the values are right. */
#include <math.h>

volatile float fx = 0.5f;
volatile double dx = 0.5;

int main(void) {
  float r = sinf(fx);
  double s = sqrt(dx * 8.0);
  return r == (float)sin(dx) && s == 2.0 ? 0 : 1;
}
