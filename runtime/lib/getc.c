/* getc: fgetc. */
#include "_libc.h"

int getc(FILE *fp) { return fgetc(fp); }
