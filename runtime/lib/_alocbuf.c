/* _alocbuf: gives a stream its buffer at its first transfer: the static
   buffer of a standard stream, else one from the heap; without memory the
   stream becomes unbuffered and uses its one-byte buffer.  The heap is
   reached through _getbuf, which _flopen sets, so that a program that opens
   no file links no heap. */
#include <stdlib.h>
#include "_libc.h"

void *(*_getbuf)(size_t size);

void _alocbuf(FILE *fp) {
  int i = (int)(fp - _iob);
  if (fp->_base) return;
  if (!(fp->_flag & _IONBUF)) {
    if (i >= 0 && i < 3) {
      fp->_base = _sml_buf[i];
    } else if (_getbuf && (fp->_base = (unsigned char *)_getbuf(BUFSIZ)) != NULL) {
      fp->_flag |= _IOMYBUF;
    }
  }
  if (fp->_base) {
    fp->_bufsiz = BUFSIZ;
  } else {
    fp->_flag = (fp->_flag & ~_IOLBUF) | _IONBUF;
    fp->_base = &fp->_cbuf;
    fp->_bufsiz = 1;
  }
  fp->_ptr = fp->_base;
  fp->_rcnt = 0;
  fp->_wcnt = 0;
}
