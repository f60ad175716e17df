/* clearerr: clears the end-of-file and error indicators. */
#include "_libc.h"

void clearerr(FILE *fp) {
  if (_fstream(fp, 0)) fp->_flag &= ~(_IOEOF | _IOERR);
}
