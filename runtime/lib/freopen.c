/* freopen: closes a stream (ignoring a failure) and opens a file on it. */
#include "_libc.h"

FILE *freopen(const char *filename, const char *mode, FILE *fp) {
  int i = (int)(fp - _iob);
  if (fp == NULL || i < 0 || i >= _nfiles || fp != &_iob[i]) return NULL;
  if (fp->_flag & (_IOREAD | _IOWRT | _IORW)) fclose(fp);
  return _flopen(filename, mode, fp) ? fp : NULL;
}
