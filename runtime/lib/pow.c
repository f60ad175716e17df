/* pow */
#include "_math.h"

double pow(double x, double y) { return _in_powd(x, y); }
