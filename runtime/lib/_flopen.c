/* _flopen: opens a file for a stream after the mode of fopen ("r", "w",
   "a", each with "+" and "b" in either order; "b" changes nothing);
   and remove and rename, which the low-level interface cannot do. */
#include <errno.h>
#include <stdlib.h>
#include "_libc.h"

int _flopen(const char *name, const char *mode, FILE *fp) {
  int flags, sflag, fd;
  const char *m = mode;
  if (name == NULL || mode == NULL) {
    errno = EINVAL;
    return 0;
  }
  switch (*m++) {
    case 'r': flags = O_RDONLY; sflag = _IOREAD; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; sflag = _IOWRT; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; sflag = _IOWRT | _IOAPP; break;
    default: errno = EINVAL; return 0;
  }
  if (*m == 'b') m++;
  if (*m == '+') {
    m++;
    flags = (flags & ~(O_WRONLY | O_RDONLY)) | O_RDWR;
    sflag |= _IORW | _IOREAD | _IOWRT;
    if (*m == 'b') m++;
  }
  if (*m) {
    errno = EINVAL;
    return 0;
  }
  _getbuf = malloc;
  fd = open(name, flags, 0666);
  if (fd < 0) {
    errno = ENOENT;
    return 0;
  }
  fp->_fd = fd;
  fp->_flag = sflag;
  fp->_base = fp->_ptr = NULL;
  fp->_rcnt = fp->_wcnt = fp->_bufsiz = 0;
  fp->_ungot = EOF;
  return 1;
}

int remove(const char *filename) {
  (void)filename;
  errno = EINVAL;
  return -1;
}

int rename(const char *old, const char *new_name) {
  (void)old;
  (void)new_name;
  errno = EINVAL;
  return -1;
}
