/* _flclose: the end of a program: exit runs the atexit functions, then
   writes out and closes every stream and ends through _exit. */
#include <stdlib.h>
#include "_libc.h"

void (*_atexit_fn[32])(void);
int _atexit_count;

void _flclose(void) {
  int i;
  for (i = 0; i < _nfiles; i++)
    if (_iob[i]._flag & (_IOREAD | _IOWRT | _IORW)) fclose(&_iob[i]);
}

int atexit(void (*func)(void)) {
  if (_atexit_count >= 32) return -1;
  _atexit_fn[_atexit_count++] = func;
  return 0;
}

void exit(int status) {
  while (_atexit_count > 0) _atexit_fn[--_atexit_count]();
  _flclose();
  _exit(status);
}
