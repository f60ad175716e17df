/* vsprintf: formatted output to a string, with a terminating zero. */
#include "_libc.h"

int vsprintf(char *s, const char *format, va_list ap) {
  _SINK out;
  int n;
  out.fp = NULL;
  out.s = s;
  out.count = 0;
  out.error = 0;
  n = _fmtout(&out, format, ap);
  *out.s = 0;
  return n;
}
