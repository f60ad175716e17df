/* atoll: strtoll in base 10, without the error indication. */
#include <stdlib.h>

long long atoll(const char *nptr) { return strtoll(nptr, (char **)0, 10); }
