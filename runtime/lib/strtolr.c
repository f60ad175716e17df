/* strtolr: a long __fixed from its decimal text, saturated to [-1, 1). */
#include "_libc.h"

extern double _strlar(const char *s, char **end, int fract);

long __fixed strtolr(const char *nptr, char **endptr) { return (long __fixed)_strlar(nptr, endptr, 1); }
