/* fgetc: the next byte of a stream, or EOF. */
#include "_libc.h"

int fgetc(FILE *fp) {
  if (!_fstream(fp, _IOREAD)) return EOF;
  if (fp->_ungot != EOF) {
    int c = fp->_ungot;
    fp->_ungot = EOF;
    return c;
  }
  if (fp->_rcnt > 0 && (fp->_flag & _IOREADING)) {
    fp->_rcnt--;
    return *fp->_ptr++;
  }
  return _fillbuf(fp);
}
