/* _putcsub: writes a byte to a stream when its buffer has no room ready:
   checks the stream, turns an update stream from reading to writing,
   allocates the buffer, and writes the buffer out when it is full, at a
   newline of a line-buffered stream, and at once when unbuffered. */
#include <errno.h>
#include "_libc.h"

int _putcsub(int c, FILE *fp) {
  unsigned char b = (unsigned char)c;
  if (!_fstream(fp, _IOWRT)) return EOF;
  if (fp->_flag & _IOREADING) {
    if (!(fp->_flag & _IORW)) {
      errno = EBADF;
      return EOF;
    }
    /* the position is that of the next byte not yet read */
    if (fp->_rcnt || fp->_ungot != EOF) lseek(fp->_fd, -(long)(fp->_rcnt + (fp->_ungot != EOF)), SEEK_CUR);
    fp->_rcnt = 0;
    fp->_ungot = EOF;
    fp->_flag &= ~(_IOREADING | _IOEOF);
  }
  _alocbuf(fp);
  if (!(fp->_flag & _IOWRITING)) {
    if (fp->_flag & _IOAPP) lseek(fp->_fd, 0L, SEEK_END);
    fp->_flag |= _IOWRITING;
    fp->_ptr = fp->_base;
    fp->_wcnt = fp->_bufsiz;
  }
  if (fp->_wcnt <= 0 && _flush(fp)) return EOF;
  if (!(fp->_flag & _IOWRITING)) {
    fp->_flag |= _IOWRITING;
    fp->_ptr = fp->_base;
    fp->_wcnt = fp->_bufsiz;
  }
  *fp->_ptr++ = b;
  fp->_wcnt--;
  if ((fp->_flag & _IONBUF) || ((fp->_flag & _IOLBUF) && b == '\n') || fp->_wcnt <= 0) {
    if (_flush(fp)) return EOF;
  }
  return b;
}
