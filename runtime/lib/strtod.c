/* strtod: a double from its decimal text, correctly rounded. */
#include <stdlib.h>
#include "_libc.h"

double strtod(const char *nptr, char **endptr) { return _stod(nptr, endptr); }
