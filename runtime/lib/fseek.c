/* fseek: sets the file position of a stream (dropping buffered input,
   writing out buffered output and a pushed-back byte); fsetpos. */
#include <errno.h>
#include "_libc.h"

int fseek(FILE *fp, long offset, int whence) {
  if (!_fstream(fp, 0)) return -1;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  if (whence == SEEK_CUR && (fp->_flag & _IOREADING)) offset -= fp->_rcnt + (fp->_ungot != EOF);
  if ((fp->_flag & _IOWRITING) && _flush(fp)) return -1;
  fp->_rcnt = 0;
  fp->_ungot = EOF;
  fp->_flag &= ~(_IOREADING | _IOEOF);
  if (lseek(fp->_fd, offset, whence) < 0) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

int fsetpos(FILE *fp, const fpos_t *pos) { return fseek(fp, *pos, SEEK_SET); }
