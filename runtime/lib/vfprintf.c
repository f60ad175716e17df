/* vfprintf: formatted output to a stream. */
#include "_libc.h"

int vfprintf(FILE *fp, const char *format, va_list ap) {
  _SINK out;
  if (!_fstream(fp, _IOWRT)) return -1;
  out.fp = fp;
  out.s = NULL;
  out.count = 0;
  out.error = 0;
  return _fmtout(&out, format, ap);
}
