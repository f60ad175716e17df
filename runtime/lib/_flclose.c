/* _flclose: the end of a program: exit runs the atexit functions, then
   writes out and closes every stream and ends through _exit; abort ends at
   once with status 1 (after the handler of SIGABRT); assert's report;
   signal and raise, which know no asynchronous signal. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include "_libc.h"

void (*_atexit_fn[32])(void);
int _atexit_count;
static void (*_sig_handler[16])(int);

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

void (*signal(int sig, void (*func)(int)))(int) {
  void (*old)(int);
  if (sig <= 0 || sig >= 16) return SIG_ERR;
  old = _sig_handler[sig];
  _sig_handler[sig] = func;
  return old;
}

int raise(int sig) {
  void (*h)(int);
  if (sig <= 0 || sig >= 16) return -1;
  h = _sig_handler[sig];
  if (h == SIG_IGN) return 0;
  if (h == SIG_DFL) _exit(sig == SIGABRT ? 1 : 128 + sig);
  _sig_handler[sig] = SIG_DFL;
  h(sig);
  return 0;
}

void abort(void) {
  raise(SIGABRT);
  _exit(1);
}

void _assert_fail(const char *expr, const char *file, int line) {
  char num[12], *p = num + sizeof num - 1;
  unsigned int v = (unsigned int)line;
  *p = 0;
  do *--p = (char)('0' + v % 10); while ((v /= 10) != 0);
  write(2, "Assertion failed: ", 18);
  write(2, expr, strlen(expr));
  write(2, ", file ", 7);
  write(2, file, strlen(file));
  write(2, ", line ", 7);
  write(2, p, strlen(p));
  write(2, "\n", 1);
  abort();
}
