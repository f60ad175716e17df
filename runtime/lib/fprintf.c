/* fprintf: formatted output to a stream. */
#include "_libc.h"

int fprintf(FILE *fp, const char *format, ...) {
  va_list ap;
  int n;
  va_start(ap, format);
  n = vfprintf(fp, format, ap);
  va_end(ap);
  return n;
}
