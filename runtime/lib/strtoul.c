/* strtoul: an unsigned long from its text in a base; a minus sign negates
   the value in the unsigned type. */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include "_libc.h"

unsigned long strtoul(const char *nptr, char **endptr, int base) {
  int over;
  unsigned long long v = _strtoull(nptr, endptr, base, (unsigned long long)ULONG_MAX, 0, &over);
  if (over) {
    errno = ERANGE;
    return ULONG_MAX;
  }
  return (unsigned long)v;
}
