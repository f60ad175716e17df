/* strstr: the first occurrence of s2 in s1. */
#include <string.h>

char *strstr(const char *s1, const char *s2) {
  size_t n = strlen(s2);
  if (n == 0) return (char *)s1;
  for (; *s1; s1++)
    if (*s1 == *s2 && strncmp(s1, s2, n) == 0) return (char *)s1;
  return NULL;
}
