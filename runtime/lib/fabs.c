/* fabs: the value with its sign bit cleared (zeros, infinities and NaNs
   too), in whichever format double has.  math.h maps a call by name to the
   compiler's built-in form or a runtime routine; this is the function that
   (fabs)(x), a pointer to fabs and a call after #undef fabs reach. */
#include "_math.h"
#undef fabs

double fabs(double x) {
#if _DBL_FLOAT
  _FBITS b;
  b.f = x;
  b.u &= 0x7FFFFFFFUL;
  return b.f;
#else
  _DBITS b;
  b.d = x;
  b.u &= ~_DSIGN;
  return b.d;
#endif
}
