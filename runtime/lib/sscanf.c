/* sscanf: formatted input from a string. */
#include "_libc.h"

int sscanf(const char *s, const char *format, ...) {
  va_list ap;
  _SOURCE in;
  int n;
  in.fp = NULL;
  in.s = s;
  in.count = 0;
  in.eof = 0;
  va_start(ap, format);
  n = _fmtin(&in, format, ap);
  va_end(ap);
  return n;
}
