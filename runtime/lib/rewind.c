/* rewind: back to the start of the file, error indicator cleared. */
#include "_libc.h"

void rewind(FILE *fp) {
  if (fseek(fp, 0L, SEEK_SET) == 0) fp->_flag &= ~_IOERR;
}
