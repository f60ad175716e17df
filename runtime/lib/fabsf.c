/* fabsf: the value with its sign bit cleared (zeros, infinities and NaNs
   too), in whichever format float has (-fpu=double makes it the double
   format).  The function that (fabsf)(x), a pointer to fabsf and a call
   after #undef fabsf reach; math.h maps a call by name to the compiler's
   built-in form or a runtime routine. */
#include "_math.h"
#undef fabsf

float fabsf(float x) {
#if FLT_MANT_DIG == 53
  _DBITS b;
  b.d = x;
  b.u &= ~_DSIGN;
  return (float)b.d;
#else
  _FBITS b;
  b.f = x;
  b.u &= 0x7FFFFFFFUL;
  return b.f;
#endif
}
