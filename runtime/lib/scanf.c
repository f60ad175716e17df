/* scanf: formatted input from stdin. */
#include "_libc.h"

int scanf(const char *format, ...) {
  va_list ap;
  _SOURCE in;
  int n;
  in.fp = stdin;
  in.s = NULL;
  in.count = 0;
  in.eof = 0;
  va_start(ap, format);
  n = _fmtin(&in, format, ap);
  va_end(ap);
  return n;
}
