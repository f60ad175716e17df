/* strchr: the first c in a string (the terminating zero included). */
#include <string.h>

char *strchr(const char *s, int c) {
  char b = (char)c;
  for (;; s++) {
    if (*s == b) return (char *)s;
    if (*s == 0) return NULL;
  }
}
