/* pow */
#include "_math.h"

/* No argument is tested here; special cases are left to _in_powd. */
double pow(double x, double y) { _NEAREST(double, _in_powd(x, y)); }
