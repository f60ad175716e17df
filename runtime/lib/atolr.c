/* atolr: strtolr without the end pointer. */
#include "_libc.h"

extern double _strlar(const char *s, char **end, int fract);

long __fixed atolr(const char *nptr) { return (long __fixed)_strlar(nptr, (char **)0, 1); }
