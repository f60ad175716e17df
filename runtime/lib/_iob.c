/* _iob: the streams, stdin, stdout and stderr open on descriptors 0, 1 and
   2 (stdout line-buffered, stderr unbuffered); and what the program's
   environment offers the library: no environment variables, no command
   processor and no clock. */
#include <stdlib.h>
#include <time.h>
#include "_libc.h"

FILE _iob[FOPEN_MAX] = {
    {NULL, 0, 0, NULL, 0, _IOREAD | _IOLBUF, 0, EOF, 0},
    {NULL, 0, 0, NULL, 0, _IOWRT | _IOLBUF, 1, EOF, 0},
    {NULL, 0, 0, NULL, 0, _IOWRT | _IONBUF, 2, EOF, 0},
};

char *getenv(const char *name) {
  (void)name;
  return NULL;
}

/* system(NULL) tells that there is no command processor. */
int system(const char *string) {
  (void)string;
  return 0;
}

clock_t clock(void) { return (clock_t)-1; }

time_t time(time_t *timer) {
  if (timer) *timer = (time_t)-1;
  return (time_t)-1;
}
