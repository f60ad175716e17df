/* fgets: reads a line of at most n - 1 bytes. */
#include "_libc.h"

char *fgets(char *s, int n, FILE *fp) {
  char *p = s;
  int c = 0;
  if (n <= 0 || !_fstream(fp, _IOREAD)) return NULL;
  /* room for the terminator alone: an empty line, nothing read */
  if (n == 1) {
    *s = 0;
    return s;
  }
  while (n > 1 && (c = fgetc(fp)) != EOF) {
    *p++ = (char)c;
    n--;
    if (c == '\n') break;
  }
  if (p == s || (c == EOF && (fp->_flag & _IOERR))) return NULL;
  *p = 0;
  return s;
}
