/* printf: formatted output to stdout. */
#include "_libc.h"

int printf(const char *format, ...) {
  va_list ap;
  int n;
  va_start(ap, format);
  n = vfprintf(stdout, format, ap);
  va_end(ap);
  return n;
}
