/* strtol: a long from its text in a base. */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include "_libc.h"

long strtol(const char *nptr, char **endptr, int base) {
  int over;
  unsigned long long v = _strtoull(nptr, endptr, base, (unsigned long long)LONG_MAX, 1, &over);
  if (over) {
    errno = ERANGE;
    return (long long)v < 0 ? LONG_MIN : LONG_MAX;
  }
  return (long)v;
}
