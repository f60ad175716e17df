/* atoi: strtol in base 10, without the error indication. */
#include <stdlib.h>

int atoi(const char *nptr) { return (int)strtol(nptr, (char **)0, 10); }
