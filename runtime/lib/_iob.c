/* _iob: the streams, stdin, stdout and stderr open on descriptors 0, 1 and
   2 (stdout line-buffered, stderr unbuffered). */
#include "_libc.h"

FILE _iob[FOPEN_MAX] = {
    {NULL, 0, 0, NULL, 0, _IOREAD | _IOLBUF, 0, EOF, 0},
    {NULL, 0, 0, NULL, 0, _IOWRT | _IOLBUF, 1, EOF, 0},
    {NULL, 0, 0, NULL, 0, _IOWRT | _IONBUF, 2, EOF, 0},
};
