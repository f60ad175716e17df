/* gets: reads a line from stdin without its newline. */
#include "_libc.h"

char *gets(char *s) {
  char *p = s;
  int c;
  while ((c = fgetc(stdin)) != EOF && c != '\n') *p++ = (char)c;
  if (c == EOF && (p == s || (stdin->_flag & _IOERR))) return NULL;
  *p = 0;
  return s;
}
