/* strspn: the length of the first run of bytes of s1 that are in s2. */
#include <string.h>

size_t strspn(const char *s1, const char *s2) {
  size_t n = 0;
  while (s1[n] && strchr(s2, s1[n])) n++;
  return n;
}
