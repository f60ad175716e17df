/* sin */
#include "_math.h"

/* Evaluates _in_sind(x) inside _NEAREST, which has to supply the return statement. */
double sin(double x) { _NEAREST(double, _in_sind(x)); }
