/* fputc: writes a byte to a stream. */
#include "_libc.h"

int fputc(int c, FILE *fp) {
  if (fp && fp->_wcnt > 1 && !(fp->_flag & _IOLBUF)) {
    fp->_wcnt--;
    return *fp->_ptr++ = (unsigned char)c;
  }
  return _putcsub(c, fp);
}
