/* perror: writes s, ": " and the text of errno to stderr. */
#include <errno.h>
#include <string.h>
#include "_libc.h"

void perror(const char *s) {
  const char *text = strerror(errno);
  if (s && *s) {
    fputs(s, stderr);
    fputs(": ", stderr);
  }
  fputs(text, stderr);
  fputc('\n', stderr);
}
