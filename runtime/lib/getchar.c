/* getchar: fgetc from stdin. */
#include "_libc.h"

int getchar(void) { return fgetc(stdin); }
