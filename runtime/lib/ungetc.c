/* ungetc: pushes one byte back onto a stream; clears its end-of-file
   indicator. */
#include "_libc.h"

int ungetc(int c, FILE *fp) {
  if (c == EOF || !_fstream(fp, _IOREAD) || fp->_ungot != EOF) return EOF;
  if (fp->_flag & _IOWRITING) return EOF;
  fp->_ungot = (unsigned char)c;
  fp->_flag &= ~_IOEOF;
  return (unsigned char)c;
}
