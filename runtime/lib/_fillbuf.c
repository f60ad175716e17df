/* _fillbuf: refills the buffer of a stream open for reading and returns
   its next byte, or EOF at the end of the file or after an error.  Before
   stdin is read, stdout is flushed, so that a prompt shows. */
#include <errno.h>
#include "_libc.h"

int _fillbuf(FILE *fp) {
  int n;
  if (!_fstream(fp, _IOREAD)) return EOF;
  if (fp->_flag & _IOWRITING) {
    if (!(fp->_flag & _IORW) || _flush(fp)) {
      fp->_flag |= _IOERR;
      errno = EBADF;
      return EOF;
    }
  }
  if (fp->_flag & _IOEOF) return EOF;
  _alocbuf(fp);
  fp->_flag = (fp->_flag & ~_IOWRITING) | _IOREADING;
  fp->_wcnt = 0;
  if (fp == stdin && (stdout->_flag & _IOWRITING)) _flush(stdout);
  n = read(fp->_fd, fp->_base, (unsigned int)fp->_bufsiz);
  fp->_ptr = fp->_base;
  if (n <= 0) {
    fp->_rcnt = 0;
    fp->_flag |= n == 0 ? _IOEOF : _IOERR;
    if (n < 0) errno = EIO;
    return EOF;
  }
  fp->_rcnt = n - 1;
  return *fp->_ptr++;
}
