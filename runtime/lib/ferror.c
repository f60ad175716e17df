/* ferror: the error indicator (1 for a stream that is not open). */
#include "_libc.h"

int ferror(FILE *fp) { return _fstream(fp, 0) ? (fp->_flag & _IOERR) != 0 : 1; }
