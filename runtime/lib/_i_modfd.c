/* _i_modfd: the integral part of a double, by clearing the fraction bits
   below the binary point (the body of _mathbits.h, which modf.c takes
   where the library builds no member _i_modfd). */
#include "_libc.h"
#define _MB_MODF 1
#include "_mathbits.h"

double _i_modfd(double value) { return modf_integral(value); }
