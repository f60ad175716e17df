/* fputs: writes a string. */
#include "_libc.h"

int fputs(const char *s, FILE *fp) {
  if (!_fstream(fp, _IOWRT)) return EOF;
  for (; *s; s++)
    if (fputc(*s, fp) == EOF) return EOF;
  return 0;
}
