/* setvbuf: chooses the buffering of a stream before its first transfer:
   full (_IOFBF), line (_IOLBF) or none (_IONBF), in the caller's buffer or
   in one of the library's. */
#include <stdlib.h>
#include "_libc.h"

int setvbuf(FILE *fp, char *buf, int mode, size_t size) {
  if (!_fstream(fp, 0) || (mode != _IOFBF && mode != _IOLBF && mode != _IONBF)) return -1;
  if (fp->_flag & (_IOREADING | _IOWRITING)) return -1;
  if (fp->_flag & _IOMYBUF) free(fp->_base);
  fp->_flag &= ~(_IOMYBUF | _IONBUF | _IOLBUF | _IOUSER);
  fp->_base = fp->_ptr = NULL;
  fp->_rcnt = fp->_wcnt = 0;
  if (mode == _IONBF) {
    fp->_flag |= _IONBUF;
  } else {
    if (mode == _IOLBF) fp->_flag |= _IOLBUF;
    if (buf && size > 0) {
      fp->_base = fp->_ptr = (unsigned char *)buf;
      fp->_bufsiz = size > 0x7FFFFFFFUL ? 0x7FFFFFFF : (int)size;
      fp->_flag |= _IOUSER;
    }
  }
  return 0;
}
