/* sprintf: formatted output to a string. */
#include "_libc.h"

int sprintf(char *s, const char *format, ...) {
  va_list ap;
  int n;
  va_start(ap, format);
  n = vsprintf(s, format, ap);
  va_end(ap);
  return n;
}
