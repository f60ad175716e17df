/* ftell: the file position of a stream, buffered bytes counted; fgetpos. */
#include <errno.h>
#include "_libc.h"

long ftell(FILE *fp) {
  long pos;
  if (!_fstream(fp, 0)) return -1L;
  pos = lseek(fp->_fd, 0L, SEEK_CUR);
  if (pos < 0) {
    errno = EINVAL;
    return -1L;
  }
  if (fp->_flag & _IOREADING) pos -= fp->_rcnt;
  if (fp->_ungot != EOF) pos--;
  if (fp->_flag & _IOWRITING) pos += (long)(fp->_ptr - fp->_base);
  return pos;
}

int fgetpos(FILE *fp, fpos_t *pos) {
  long p = ftell(fp);
  if (p < 0) return -1;
  *pos = p;
  return 0;
}
