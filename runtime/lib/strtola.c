/* strtola: a long __accum from its decimal text. */
#include "_libc.h"

extern double _strlar(const char *s, char **end, int fract);

long __accum strtola(const char *nptr, char **endptr) { return (long __accum)_strlar(nptr, endptr, 0); }
