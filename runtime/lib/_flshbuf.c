/* _flshbuf: writes out what the buffer of a stream holds (_flush), and
   the check that a pointer names an open stream (_fstream). */
#include <errno.h>
#include "_libc.h"

/* 1 when fp is one of the streams and is open for dir (_IOREAD or _IOWRT,
   either with _IORW; 0 for any direction); else sets errno to EBADF, and
   the error indicator of an open stream used against its direction (a
   read from a stream opened for writing), as a failed transfer does. */
int _fstream(FILE *fp, int dir) {
  int i = (int)(fp - _iob);
  if (fp == NULL || i < 0 || i >= _nfiles || fp != &_iob[i] || !(fp->_flag & (_IOREAD | _IOWRT | _IORW))) {
    errno = EBADF;
    return 0;
  }
  if (dir && !(fp->_flag & (dir | _IORW))) {
    fp->_flag |= _IOERR;
    errno = EBADF;
    return 0;
  }
  return 1;
}

/* Returns 0, or EOF after a failed write (the stream's error indicator is
   set). */
int _flush(FILE *fp) {
  int r = 0;
  if ((fp->_flag & _IOWRITING) && fp->_base) {
    unsigned char *p = fp->_base;
    int n = (int)(fp->_ptr - p);
    while (n > 0) {
      int w = write(fp->_fd, p, (unsigned int)n);
      if (w <= 0) {
        fp->_flag |= _IOERR;
        errno = EIO;
        r = EOF;
        break;
      }
      p += w;
      n -= w;
    }
    fp->_ptr = fp->_base;
    fp->_wcnt = 0;
    fp->_flag &= ~_IOWRITING;
  }
  return r;
}

int _flshbuf(int c, FILE *fp) {
  if (_flush(fp)) return EOF;
  return _putcsub(c, fp);
}
