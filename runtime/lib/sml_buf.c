/* sml_buf: the buffers of stdin, stdout and stderr, so that the standard
   streams work without the heap. */
#include "_libc.h"

unsigned char _sml_buf[3][BUFSIZ];
