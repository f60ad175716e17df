/* atof: strtod without the end pointer. */
#include <stdlib.h>
#include "_libc.h"

double atof(const char *nptr) { return _stod(nptr, (char **)0); }
