/* fclose: writes out and closes a stream and frees its buffer. */
#include <stdlib.h>
#include "_libc.h"

int fclose(FILE *fp) {
  int r = 0;
  if (!_fstream(fp, 0)) return EOF;
  if ((fp->_flag & _IOWRITING) && _flush(fp)) r = EOF;
  if (close(fp->_fd) < 0) r = EOF;
  if (fp->_flag & _IOMYBUF) free(fp->_base);
  fp->_base = fp->_ptr = NULL;
  fp->_rcnt = fp->_wcnt = fp->_bufsiz = 0;
  fp->_flag = 0;
  fp->_ungot = EOF;
  return r;
}
