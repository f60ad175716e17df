/* atola: strtola without the end pointer. */
#include "_libc.h"

extern double _strlar(const char *s, char **end, int fract);

long __accum atola(const char *nptr) { return (long __accum)_strlar(nptr, (char **)0, 0); }
