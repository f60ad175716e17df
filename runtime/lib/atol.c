/* atol: strtol in base 10, without the error indication. */
#include <stdlib.h>

long atol(const char *nptr) { return strtol(nptr, (char **)0, 10); }
