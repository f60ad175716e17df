/* feof: the end-of-file indicator (0 for a stream that is not open). */
#include "_libc.h"

int feof(FILE *fp) { return _fstream(fp, 0) ? (fp->_flag & _IOEOF) != 0 : 0; }
