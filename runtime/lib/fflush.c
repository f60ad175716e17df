/* fflush: writes out the buffer of a stream, or of every stream for a null
   pointer; on a stream that was read, drops the buffered input and puts the
   file position at the next byte not read. */
#include "_libc.h"

int fflush(FILE *fp) {
  int i, r = 0;
  if (fp == NULL) {
    for (i = 0; i < _nfiles; i++)
      if ((_iob[i]._flag & _IOWRITING) && _flush(&_iob[i])) r = EOF;
    return r;
  }
  if (!_fstream(fp, 0)) return EOF;
  if (fp->_flag & _IOREADING) {
    long back = fp->_rcnt + (fp->_ungot != EOF);
    if (back) lseek(fp->_fd, -back, SEEK_CUR);
    fp->_rcnt = 0;
    fp->_ungot = EOF;
    fp->_flag &= ~_IOREADING;
    return 0;
  }
  return _flush(fp);
}
