/* putchar: fputc to stdout. */
#include "_libc.h"

int putchar(int c) { return fputc(c, stdout); }
