/* fscanf: formatted input from a stream. */
#include "_libc.h"

int fscanf(FILE *fp, const char *format, ...) {
  va_list ap;
  _SOURCE in;
  int n;
  if (!_fstream(fp, _IOREAD)) return EOF;
  in.fp = fp;
  in.s = NULL;
  in.count = 0;
  in.eof = 0;
  va_start(ap, format);
  n = _fmtin(&in, format, ap);
  va_end(ap);
  return n;
}
