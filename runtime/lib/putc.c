/* putc: fputc. */
#include "_libc.h"

int putc(int c, FILE *fp) { return fputc(c, fp); }
