/* sinh */
#include "_math.h"

/* The body has no return of its own; _NEAREST provides it around _i_sinhd(x). */
double sinh(double x) { _NEAREST(double, _i_sinhd(x)); }
