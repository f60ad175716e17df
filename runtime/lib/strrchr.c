/* strrchr: the last c in a string (the terminating zero included). */
#include <string.h>

char *strrchr(const char *s, int c) {
  char b = (char)c;
  const char *last = NULL;
  for (;; s++) {
    if (*s == b) last = s;
    if (*s == 0) return (char *)last;
  }
}
