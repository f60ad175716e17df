/* strtoll: a long long from its text in a base. */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include "_libc.h"

long long strtoll(const char *nptr, char **endptr, int base) {
  int over;
  unsigned long long v = _strtoull(nptr, endptr, base, (unsigned long long)LLONG_MAX, 1, &over);
  if (over) {
    errno = ERANGE;
    return (long long)v < 0 ? LLONG_MIN : LLONG_MAX;
  }
  return (long long)v;
}
