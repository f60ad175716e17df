/* strncat: appends at most n bytes of a string and a terminating zero. */
#include <string.h>

char *strncat(char *s1, const char *s2, size_t n) {
  char *d = s1 + strlen(s1);
  while (n && *s2) {
    *d++ = *s2++;
    n--;
  }
  *d = 0;
  return s1;
}
