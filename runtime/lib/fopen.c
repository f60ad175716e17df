/* fopen: opens a file on the first free stream. */
#include <errno.h>
#include "_libc.h"

FILE *fopen(const char *filename, const char *mode) {
  int i;
  for (i = 0; i < _nfiles; i++)
    if (!(_iob[i]._flag & (_IOREAD | _IOWRT | _IORW))) return _flopen(filename, mode, &_iob[i]) ? &_iob[i] : NULL;
  errno = EMFILE;
  return NULL;
}
