/* strtoull: an unsigned long long from its text in a base. */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include "_libc.h"

unsigned long long strtoull(const char *nptr, char **endptr, int base) {
  int over;
  unsigned long long v = _strtoull(nptr, endptr, base, ULLONG_MAX, 0, &over);
  if (over) {
    errno = ERANGE;
    return ULLONG_MAX;
  }
  return v;
}
